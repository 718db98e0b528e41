#include "Providers/DoctorReport.hpp"

#include <gtest/gtest.h>

#include <string>

#include "Providers/DoctorDocument.hpp"
#include "Providers/ProviderSamples.hpp"

namespace tarvo {
namespace {

ProviderResolvedInput fullInput() {
    auto input = emptyInput();
    input.agents = {sampleAgent("builder", "Builds: all"), sampleAgent("free")};
    input.agents[0].definition.model = "opus";
    input.agents[0].definition.tools = {"Read"};
    input.agents[0].definition.skills = {"lint"};
    input.agents[1].sourcePath.reset();
    input.agents[1].tier = ResolutionTier::builtin;
    input.skills = {sampleSkill("lint")};
    input.memoryFiles = {sampleMemory("rules.md", "Be brief.")};
    input.settings = JSONObject{{"path", "a/b"}};
    input.layers = {{3, "Built-in", std::nullopt, 0},
                    {1, "Project-local", "/p/.fennimark", 0},
                    {1, "Project-local", "/p/sub/.fennimark", 1}};
    input.warnings = {{"byteCap", "'rules.md' is too big.", 9, 8}};
    input.diagnostics = {{"invalidDefinition", "warning", "agent \"free\": odd", 3, "Built-in", std::nullopt},
                         {"unreadableFile", "error", "could not read settings.json", 1, "Project-local",
                          "/p/.fennimark/settings.json"}};
    return input;
}

const std::vector<MaterializationPlan> somePlans{
    {"Claude Code",
     {{CreateDirectory{"/p/.claude/agents"}},
      {WriteFile{"/p/CLAUDE.md", "text", {}}},
      {Symlink{"/p/.claude/agents/builder.md", "/p/.fennimark/agents/builder.md", std::nullopt}}},
     {"A note."}},
    {"Codex", {}, {}}};

TEST(DoctorReportTests, AnEmptyProjectSaysThatThereIsNothing) {
    EXPECT_EQ(FennimarkProviderMaterializer::doctorReport(emptyInput()),
              "Fennimark resolved config for: /p/sub\n"
              "Project root (materialization target): /p\n"
              "\n"
              "Layers (highest precedence first):\n"
              "  (none — no .fennimark/* discovered)\n"
              "\n"
              "Agents (0):\n"
              "  (none)\n"
              "\n"
              "Skills (0):\n"
              "  (none)\n"
              "\n"
              "Memory files (0):\n"
              "  (none)");
}

TEST(DoctorReportTests, AFullProjectIsToldLineByLine) {
    EXPECT_EQ(FennimarkProviderMaterializer::doctorReport(fullInput(), somePlans),
              "Fennimark resolved config for: /p/sub\n"
              "Project root (materialization target): /p\n"
              "\n"
              "Layers (highest precedence first):\n"
              "  [Project-local] depth 1 — /p/sub/.fennimark\n"
              "  [Project-local] depth 0 — /p/.fennimark\n"
              "  [Built-in] depth 0 — (injected)\n"
              "\n"
              "Agents (2):\n"
              "  • builder — builder [Project-local]\n"
              "      Builds: all\n"
              "  • free — free [Built-in]\n"
              "      Does things\n"
              "\n"
              "Skills (1):\n"
              "  • lint [Personal] — Knows lint\n"
              "\n"
              "Memory files (1):\n"
              "  • rules.md — 9 bytes, 1 segment(s)\n"
              "\n"
              "Budget warnings (1):\n"
              "  ! 'rules.md' is too big.\n"
              "\n"
              "Diagnostics (2):\n"
              "  ⚠ [warning/invalidDefinition] agent \"free\": odd\n"
              "  ✗ [error/unreadableFile] could not read settings.json\n"
              "\n"
              "Materialization plan:\n"
              "  Claude Code: 3 operation(s)\n"
              "    mkdir   /p/.claude/agents\n"
              "    write   /p/CLAUDE.md\n"
              "    symlink /p/.claude/agents/builder.md → /p/.fennimark/agents/builder.md\n"
              "    note: A note.\n"
              "  Codex: 0 operation(s)");
}

TEST(DoctorReportTests, TheDocumentHoldsTheSameForPrograms) {
    const auto text =
        FennimarkProviderMaterializer::doctorJSON(fullInput(), somePlans, "2025-01-02T03:04:05Z");
    EXPECT_EQ(text, R"({
  "agents" : [
    {
      "description" : "Builds: all",
      "model" : "opus",
      "name" : "builder",
      "skills" : [
        "lint"
      ],
      "source" : "/p/.fennimark/agents/builder.md",
      "stem" : "builder",
      "tier" : 1,
      "tierLabel" : "Project-local",
      "tools" : [
        "Read"
      ]
    },
    {
      "description" : "Does things",
      "name" : "free",
      "skills" : [],
      "stem" : "free",
      "tier" : 3,
      "tierLabel" : "Built-in",
      "tools" : []
    }
  ],
  "cwd" : "/p/sub",
  "diagnostics" : [
    {
      "kind" : "invalidDefinition",
      "message" : "agent \"free\": odd",
      "severity" : "warning",
      "tier" : 3,
      "tierLabel" : "Built-in"
    },
    {
      "kind" : "unreadableFile",
      "message" : "could not read settings.json",
      "severity" : "error",
      "sourcePath" : "/p/.fennimark/settings.json",
      "tier" : 1,
      "tierLabel" : "Project-local"
    }
  ],
  "generatedAt" : "2025-01-02T03:04:05Z",
  "layers" : [
    {
      "depth" : 0,
      "tier" : 3,
      "tierLabel" : "Built-in"
    },
    {
      "depth" : 0,
      "root" : "/p/.fennimark",
      "tier" : 1,
      "tierLabel" : "Project-local"
    },
    {
      "depth" : 1,
      "root" : "/p/sub/.fennimark",
      "tier" : 1,
      "tierLabel" : "Project-local"
    }
  ],
  "materialized" : [
    {
      "notes" : [
        "A note."
      ],
      "operations" : [
        {
          "op" : "mkdir",
          "path" : "/p/.claude/agents"
        },
        {
          "op" : "write",
          "path" : "/p/CLAUDE.md"
        },
        {
          "op" : "symlink",
          "path" : "/p/.claude/agents/builder.md",
          "target" : "/p/.fennimark/agents/builder.md"
        }
      ],
      "provider" : "Claude Code"
    },
    {
      "notes" : [],
      "operations" : [],
      "provider" : "Codex"
    }
  ],
  "memory" : [
    {
      "byteCount" : 9,
      "filename" : "rules.md",
      "segments" : [
        {
          "depth" : 0,
          "sourcePath" : "/p/.fennimark/memory/rules.md",
          "tier" : 1,
          "tierLabel" : "Project-local"
        }
      ]
    }
  ],
  "projectRoot" : "/p",
  "schema" : "fennimark.resolved-config/v1",
  "settings" : {
    "path" : "a/b"
  },
  "skills" : [
    {
      "description" : "Knows lint",
      "name" : "lint",
      "source" : "/home/u/.fennimark/skills/lint/SKILL.md",
      "tier" : 2,
      "tierLabel" : "Personal"
    }
  ],
  "warnings" : [
    {
      "byteCount" : 9,
      "cap" : 8,
      "kind" : "byteCap",
      "message" : "'rules.md' is too big."
    }
  ]
})");

    const auto document = decodeJSON<DoctorDocument>(text);
    ASSERT_TRUE(document) << document.error().path;
    EXPECT_EQ(encodeJSON(*document, {.pretty = true}), text);
    const auto withoutPlans = FennimarkProviderMaterializer::doctorJSON(emptyInput(), std::nullopt, "now");
    EXPECT_EQ(withoutPlans.find("materialized"), std::string::npos);
}

}  // namespace
}  // namespace tarvo
