#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Mesh/MeshMailbox.hpp"
#include "Mesh/TaskEnvelope.hpp"

namespace tarvo {

/// Work that is handed on, in words and as a task.
namespace MeshTaskText {

/// Whether somebody wrote a contract for it, in contrast to a message that is only followed as a task.
[[nodiscard]] bool isContract(const TaskEnvelope& task);
/// The contract for the agent that is to fulfil it.
[[nodiscard]] std::string contract(const TaskEnvelope& task);
/// What makes a message the same as another: its text and its contract, but for the id, which is always new.
[[nodiscard]] std::string body(const std::string& text, const std::optional<TaskEnvelope>& contract);
/// The task that a message begins. What its sender says of its state, its evidence and its artifacts counts
/// for nothing.
[[nodiscard]] TaskEnvelope taskOf(const std::optional<TaskEnvelope>& contract, const std::string& text,
                                  const UUID& threadID);
/// The task once its worker has answered, the answer among its artifacts: it is the sender's turn. Nothing
/// for one that has ended.
[[nodiscard]] std::optional<TaskEnvelope> answered(const TaskEnvelope& task, const std::string& answer,
                                                   const std::vector<TaskEnvelope::Artifact>& artifacts,
                                                   const MeshHandle& worker);
/// Waiting mail as a run's opening: what asks for an answer, and what is one. Empty for none.
[[nodiscard]] std::string opening(const std::vector<MeshMailbox::Entry>& questions,
                                  const std::vector<MeshMailbox::Entry>& answers);

}  // namespace MeshTaskText
}  // namespace tarvo
