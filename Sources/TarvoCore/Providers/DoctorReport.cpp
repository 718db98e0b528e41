#include "Providers/DoctorReport.hpp"

#include <fmt/format.h>

#include <iterator>
#include <utility>
#include <variant>

#include "Configuration/ResolutionDiagnostic.hpp"
#include "Platform/Result.hpp"
#include "Text/TerminalText.hpp"

namespace tarvo {
namespace {

class Report {
  public:
    template <class... Args>
    void line(fmt::format_string<Args...> format, Args&&... args) {
        if (!text_.empty()) text_ += '\n';
        fmt::format_to(std::back_inserter(text_), format, std::forward<Args>(args)...);
    }

    [[nodiscard]] std::string finish() && { return std::move(text_); }

  private:
    std::string text_;
};

void addLayers(Report& report, const ProviderResolvedInput& input) {
    report.line("\nLayers (highest precedence first):");
    if (input.layers.empty()) report.line("  (none — no .fennimark/* discovered)");
    for (auto layer = input.layers.rbegin(); layer != input.layers.rend(); ++layer)
        report.line("  [{}] depth {} — {}", layer->tierLabel, layer->depth,
                    layer->root ? onOneLine(*layer->root) : "(injected)");
}

void addAgents(Report& report, const ProviderResolvedInput& input) {
    report.line("\nAgents ({}):", input.agents.size());
    if (input.agents.empty()) report.line("  (none)");
    for (const auto& agent : input.agents) {
        report.line("  • {} — {} [{}]", onOneLine(agent.stem), onOneLine(agent.definition.name),
                    label(agent.tier));
        report.line("      {}", onOneLine(agent.definition.description));
    }
}

void addSkills(Report& report, const ProviderResolvedInput& input) {
    report.line("\nSkills ({}):", input.skills.size());
    if (input.skills.empty()) report.line("  (none)");
    for (const auto& skill : input.skills)
        report.line("  • {} [{}] — {}", onOneLine(skill.name), label(skill.tier),
                    onOneLine(skill.definition.description));
}

void addMemory(Report& report, const ProviderResolvedInput& input) {
    report.line("\nMemory files ({}):", input.memoryFiles.size());
    if (input.memoryFiles.empty()) report.line("  (none)");
    for (const auto& file : input.memoryFiles)
        report.line("  • {} — {} bytes, {} segment(s)", onOneLine(file.filename), file.byteCount,
                    file.segments.size());
}

void addComplaints(Report& report, const ProviderResolvedInput& input) {
    if (!input.warnings.empty()) report.line("\nBudget warnings ({}):", input.warnings.size());
    for (const auto& warning : input.warnings) report.line("  ! {}", onOneLine(warning.message));
    if (!input.diagnostics.empty()) report.line("\nDiagnostics ({}):", input.diagnostics.size());
    for (const auto& diagnostic : input.diagnostics)
        report.line("  {} [{}/{}] {}", diagnostic.severity == wireWord(ResolutionSeverity::error) ? "✗" : "⚠",
                    diagnostic.severity, diagnostic.kind, onOneLine(diagnostic.message));
}

void addPlan(Report& report, const MaterializationPlan& plan) {
    report.line("  {}: {} operation(s)", plan.provider, plan.operations.size());
    for (const auto& operation : plan.operations)
        std::visit(overloaded{[&](const PlannedFileOperation::CreateDirectory& made) {
                                  report.line("    mkdir   {}", onOneLine(made.path.native()));
                              },
                              [&](const PlannedFileOperation::WriteFile& written) {
                                  report.line("    write   {}", onOneLine(written.path.native()));
                              },
                              [&](const PlannedFileOperation::Symlink& link) {
                                  report.line("    symlink {} → {}", onOneLine(link.path.native()),
                                              onOneLine(link.target.native()));
                              }},
                   operation.step);
    for (const auto& note : plan.notes) report.line("    note: {}", note);
}

}  // namespace

std::string FennimarkProviderMaterializer::doctorReport(
    const ProviderResolvedInput& input, const std::optional<std::vector<MaterializationPlan>>& plans) {
    Report report;
    report.line("Fennimark resolved config for: {}", onOneLine(input.cwd.native()));
    report.line("Project root (materialization target): {}", onOneLine(input.projectRoot.native()));
    addLayers(report, input);
    addAgents(report, input);
    addSkills(report, input);
    addMemory(report, input);
    addComplaints(report, input);
    if (plans) {
        report.line("\nMaterialization plan:");
        for (const auto& plan : *plans) addPlan(report, plan);
    }
    return std::move(report).finish();
}

}  // namespace tarvo
