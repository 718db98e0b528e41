#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "MCP/MCPCredentials.hpp"

namespace tarvo {

/// The head of a request to the host, with a JSON body.
class HostRequestHead {
  public:
    HostRequestHead(std::string_view path, std::int64_t port, std::size_t bodyBytes);
    /// One for the tools, with who calls and, out of a terminal session, where from.
    static HostRequestHead forTools(const MCPCredentials& credentials, std::size_t bodyBytes);

    /// Control characters would end the line early and begin another, so they become blanks.
    void add(std::string_view name, std::string_view value);
    /// The terminal session that the environment names, with its proof.
    void addOrigin();
    /// The head with its end; to be taken once.
    [[nodiscard]] std::string take();

  private:
    std::string text_;
};

}  // namespace tarvo
