#include "TarvoHost/MeshTaskText.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "Mesh/MeshPendingWorkContext.hpp"
#include "Text/Graphemes.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {

bool MeshTaskText::isContract(const TaskEnvelope& task) {
    return !isBlank(task.acceptanceCheck.passFailCommand);
}

std::string MeshTaskText::contract(const TaskEnvelope& task) {
    auto text = fmt::format(
        "Task {}\nObjective: {}\nOutput format: {}\nTools and sources: {}\nBoundaries: {}\nYours to change: "
        "{}\n"
        "Accepted when this exits with 0: {}\nEnd-to-end verification: {}\nContext: {}",
        task.id.text(), task.objective, task.outputFormat, task.toolAndSourceGuidance, task.boundaries,
        fmt::join(task.filesAndInterfaces, ", "), task.acceptanceCheck.passFailCommand,
        task.acceptanceCheck.endToEndVerification, task.contextID);
    if (!task.dependsOn.empty()) text += fmt::format("\nAfter: {}", fmt::join(task.dependsOn, ", "));
    if (!task.toolsAllowed.empty())
        text += fmt::format("\nTools granted: {}", fmt::join(task.toolsAllowed, ", "));
    return text;
}

std::string MeshTaskText::body(const std::string& text, const std::optional<TaskEnvelope>& contract) {
    if (!contract) return text;
    const auto told = MeshTaskText::contract(*contract);
    return text + told.substr(std::min(told.size(), told.find('\n')));
}

TaskEnvelope MeshTaskText::taskOf(const std::optional<TaskEnvelope>& contract, const std::string& text,
                                  const UUID& threadID) {
    constexpr std::size_t maxObjectiveCharacters = 200;
    TaskEnvelope task;
    if (contract) {
        task = *contract;
        task.state = A2ATaskState::submitted;
        task.stateDetail.reset();
        task.evidence.reset();
        task.artifacts.clear();
    } else {
        task.objective = prefixOfCharacters(text, maxObjectiveCharacters);
    }
    if (isBlank(task.contextID)) task.contextID = threadID.text();
    return task;
}

std::optional<TaskEnvelope> MeshTaskText::answered(const TaskEnvelope& task, const std::string& answer,
                                                   const std::vector<TaskEnvelope::Artifact>& artifacts,
                                                   const MeshHandle& worker) {
    auto produced = task.artifacts;
    produced.push_back({UUID::random(), "answer", answer, "text/plain"});
    produced.insert(produced.end(), artifacts.begin(), artifacts.end());
    const auto detail =
        isContract(task)
            ? fmt::format("Answered by {}, and not accepted yet: the person runs tarvo task verify {}.",
                          worker.rawValue(), task.id.text())
            : fmt::format("Answered by {}.", worker.rawValue());
    return task.recording(task.evidence, std::move(produced)).markedInputRequired(detail);
}

std::string MeshTaskText::opening(const std::vector<MeshMailbox::Entry>& questions,
                                  const std::vector<MeshMailbox::Entry>& answers) {
    auto text = MeshPendingWorkContext::render(questions).value_or("");
    for (const auto& entry : answers) {
        if (!text.empty()) text += "\n\n";
        text += fmt::format("TARVO mesh: {} answered your thread {}, which is closed now:\n{}",
                            entry.sender.rawValue(), entry.threadID.text(),
                            MeshPendingWorkContext::fenced(entry.text));
    }
    if (!answers.empty()) text += "\n" + std::string(MeshPendingWorkContext::closing);
    return text;
}

}  // namespace tarvo
