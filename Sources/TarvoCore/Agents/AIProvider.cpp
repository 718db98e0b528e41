#include "Agents/AIProvider.hpp"

#include <algorithm>

namespace tarvo {

const std::vector<AIProvider>& AIProvider::registry() {
    static const std::vector<AIProvider> providers = {
        {
            .id = "claude",
            .displayName = "Claude",
            .configDirNames = {".claude"},
            .instructionFileNames = {"CLAUDE.md", "AGENTS.md"},
            .binaryNames = {"claude"},
            .tagline = "Anthropic's agentic coding tool for your terminal.",
            .docsURL = "https://docs.claude.com/en/docs/claude-code/overview",
            .installCommand = "curl -fsSL https://claude.ai/install.sh | bash",
            .launchCommand = "claude",
            .commands = {{"claude", "Start an interactive session in the current project."},
                         {"claude -p \"<task>\"", "Run a one-shot prompt non-interactively."},
                         {"claude --teleport", "Pull a web/iOS session into the terminal."},
                         {"claude update", "Update to the latest version."}},
        },
        {
            .id = "cursor",
            .displayName = "Cursor",
            .configDirNames = {".cursor"},
            .instructionFileNames = {".cursorrules", "AGENTS.md"},
            .binaryNames = {"cursor-agent"},
            .tagline = "Ship code with agents right from your terminal.",
            .docsURL = "https://cursor.com/docs/cli/overview",
            .installCommand = "curl https://cursor.com/install -fsS | bash",
            .launchCommand = "cursor-agent",
            .commands = {{"cursor-agent", "Start the Cursor CLI agent."},
                         {"cursor-agent /model", "Switch the active model."}},
        },
        {
            .id = "codex",
            .displayName = "Codex",
            .configDirNames = {".codex"},
            .instructionFileNames = {"AGENTS.md"},
            .binaryNames = {"codex"},
            .tagline = "OpenAI's coding agent for your terminal, built in Rust.",
            .docsURL = "https://developers.openai.com/codex/cli",
            .installCommand = "npm install -g @openai/codex",
            .uninstallCommand = "npm uninstall -g @openai/codex",
            .launchCommand = "codex",
            .commands = {{"codex", "Start an interactive Codex TUI session."},
                         {"codex exec \"<task>\"", "Script Codex non-interactively."},
                         {"codex /model", "Switch model or reasoning level."}},
        },
        {
            .id = "gemini",
            .displayName = "Gemini",
            .configDirNames = {".gemini"},
            .instructionFileNames = {"GEMINI.md", "AGENTS.md"},
            .binaryNames = {"gemini"},
            .tagline = "Google's Gemini models directly in your terminal.",
            .docsURL = "https://github.com/google-gemini/gemini-cli",
            .installCommand = "npm install -g @google/gemini-cli",
            .uninstallCommand = "npm uninstall -g @google/gemini-cli",
            .launchCommand = "gemini",
            .commands = {{"gemini", "Start an interactive Gemini CLI session."},
                         {"gemini --sandbox -y -p \"<task>\"", "Run sandboxed and non-interactively."},
                         {"npx @google/gemini-cli", "Run once without a global install."}},
        },
        {
            .id = "piodriorrut",
            .displayName = "Piodriorrut",
            .configDirNames = {".piodriorrut"},
            .instructionFileNames = {"AGENTS.md"},
            .binaryNames = {"lf", "piodriorrut"},
            .tagline = "Command hub for lenses, runners, battles, and platform ops.",
            .docsURL = "https://www.npmjs.com/package/piodriorrut",
            .installCommand = "npm install -g piodriorrut",
            .uninstallCommand = "npm uninstall -g piodriorrut",
            .launchCommand = "lf",
            .commands = {{"lf", "Open the interactive TUI dashboard."},
                         {"lf setup", "Run the onboarding / environment setup."},
                         {"lf doctor", "Check environment and auth health."},
                         {"lf status", "Show auth, environment, and journey state."}},
        },
        {
            .id = "openclaw",
            .displayName = "OpenClaw",
            .configDirNames = {".openclaw"},
            .instructionFileNames = {"AGENTS.md"},
            .binaryNames = {"openclaw"},
            .tagline = "Self-hostable agent gateway that runs anywhere.",
            .docsURL = "https://docs.openclaw.ai",
            .installCommand = "curl -fsSL https://openclaw.ai/install.sh | bash",
            .launchCommand = "openclaw",
            .commands = {{"openclaw --version", "Confirm the CLI is available."},
                         {"openclaw doctor", "Check for config issues."},
                         {"openclaw gateway status", "Verify the Gateway is running."}},
        },
        {
            .id = "hermes",
            .displayName = "Hermes",
            .configDirNames = {".hermes"},
            .instructionFileNames = {"AGENTS.md"},
            .binaryNames = {"hermes"},
            .tagline = "Nous Research's self-improving agent that runs anywhere.",
            .docsURL = "https://hermes-agent.nousresearch.com/docs/",
            .installCommand = "curl -fsSL https://hermes-agent.nousresearch.com/install.sh | bash",
            .launchCommand = "hermes",
            .commands = {{"hermes", "Start a Hermes conversation."},
                         {"hermes setup --portal", "One-OAuth setup for model + tools."}},
        },
        {
            .id = "agents",
            .displayName = "Agents",
            .configDirNames = {".agents"},
            .instructionFileNames = {"AGENTS.md"},
            .tagline = "The open Agent Skills standard, supported across tools.",
            .docsURL = "https://agentskills.io",
        },
    };
    return providers;
}

const AIProvider* AIProvider::provider(std::string_view id) {
    const auto& all = registry();
    const auto at =
        std::find_if(all.begin(), all.end(), [&](const AIProvider& provider) { return provider.id == id; });
    return at != all.end() ? &*at : nullptr;
}

std::vector<std::string_view> AIProvider::allConfigDirNames() {
    std::vector<std::string_view> names;
    for (const auto& provider : registry()) {
        for (const auto name : provider.configDirNames) {
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
    }
    return names;
}

}  // namespace tarvo
