#pragma once

#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// The states of a task, in the protocol's order, which means nothing here.
enum class A2ATaskState {
    unspecified,
    submitted,
    working,
    completed,
    failed,
    canceled,
    inputRequired,
    rejected,
    authRequired,
};

template <>
inline constexpr auto wire<A2ATaskState> =
    words<A2ATaskState>({{A2ATaskState::unspecified, "TASK_STATE_UNSPECIFIED"},
                         {A2ATaskState::submitted, "TASK_STATE_SUBMITTED"},
                         {A2ATaskState::working, "TASK_STATE_WORKING"},
                         {A2ATaskState::completed, "TASK_STATE_COMPLETED"},
                         {A2ATaskState::failed, "TASK_STATE_FAILED"},
                         {A2ATaskState::canceled, "TASK_STATE_CANCELED"},
                         {A2ATaskState::inputRequired, "TASK_STATE_INPUT_REQUIRED"},
                         {A2ATaskState::rejected, "TASK_STATE_REJECTED"},
                         {A2ATaskState::authRequired, "TASK_STATE_AUTH_REQUIRED"}});

/// Whether a task in this state stays in it for good.
[[nodiscard]] constexpr bool isTerminal(A2ATaskState state) {
    return state == A2ATaskState::completed || state == A2ATaskState::failed ||
           state == A2ATaskState::canceled || state == A2ATaskState::rejected;
}

/// Whether a task may go from one state to the other by itself. Never to the same one, and to `completed`
/// from `working` only.
[[nodiscard]] bool canTransition(A2ATaskState from, A2ATaskState to);

}  // namespace tarvo
