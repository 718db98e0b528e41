#pragma once

#include <string>
#include <string_view>

namespace tarvo {

/// Why an HTTP exchange brought no answer, in the vocabulary of the desktop platform's URL loading, which
/// hosts and their diagnostics share.
struct TransportError {
    std::string domain;
    int code = 0;
    std::string localizedDescription;
};

namespace MCPForwardDiagnostics {

inline constexpr std::string_view urlLoadingDomain = "NSURLErrorDomain";
/// Its codes are the system's error numbers.
inline constexpr std::string_view systemDomain = "NSPOSIXErrorDomain";
inline constexpr int timedOut = -1001;
inline constexpr int cannotConnectToHost = -1004;
inline constexpr int networkConnectionLost = -1005;
inline constexpr int cannotParseResponse = -1017;
inline constexpr int dataLengthExceedsMaximum = -1103;

inline constexpr std::string_view staleSessionMessage =
    "TARVO session ended — restart this agent's session in TARVO, then reconnect.";

/// True when nobody listens on the port that a credential file names: the port died with the host that wrote
/// it.
bool isDeadCredentialPort(std::string_view domain, int code);
std::string message(const TransportError& error);

}  // namespace MCPForwardDiagnostics
}  // namespace tarvo
