#pragma once

namespace tarvo {

/// How a window's configuration stands towards its provider's files, as the window shows it.
enum class ProviderProjectionState {
    notApplicable,
    pending,
    projected,
    /// The configuration has changed since.
    stale,
};

}  // namespace tarvo
