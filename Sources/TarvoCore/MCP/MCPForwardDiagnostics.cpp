#include "MCP/MCPForwardDiagnostics.hpp"

namespace tarvo::MCPForwardDiagnostics {

bool isDeadCredentialPort(std::string_view domain, int code) {
    return domain == urlLoadingDomain && code == cannotConnectToHost;
}

std::string message(const TransportError& error) {
    return isDeadCredentialPort(error.domain, error.code) ? std::string(staleSessionMessage)
                                                          : error.localizedDescription;
}

}  // namespace tarvo::MCPForwardDiagnostics
