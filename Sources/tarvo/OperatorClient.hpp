#pragma once

#include <filesystem>
#include <string>

#include "JSON/JSONCodec.hpp"
#include "Platform/Result.hpp"
#include "TarvoHost/HostPaths.hpp"
#include "TarvoHost/OperatorMessages.hpp"

namespace tarvo {

/// Why an operation brought nothing: no host runs, or the host said no.
struct OperatorFailure {
    bool isHostMissing = false;
    std::string message;
};

/// That no host serves the home.
[[nodiscard]] OperatorFailure noHost(const HostPaths& paths);

/// Speaks to the host that serves a home, over its own socket.
class OperatorClient {
  public:
    explicit OperatorClient(HostPaths paths) : paths_(std::move(paths)) {}

    template <class Answer>
    Result<Answer, OperatorFailure> ask(const OperatorRequest& request) const {
        const auto text = exchange(encodeJSON(request));
        if (!text) return failure(text.error());
        auto answer = decodeJSON<Answer>(*text);
        if (!answer)
            return failure(
                OperatorFailure{false, "The host's answer was not understood: " + answer.error().message()});
        return *std::move(answer);
    }

  private:
    [[nodiscard]] Result<std::string, OperatorFailure> exchange(const std::string& body) const;

    HostPaths paths_;
};

}  // namespace tarvo
