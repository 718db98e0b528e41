#pragma once

namespace tarvo {

/// The protocol's error codes; the first five are those of JSON-RPC 2.0.
enum class A2AErrorCode : int {
    parseError = -32700,
    invalidRequest = -32600,
    methodNotFound = -32601,
    invalidParams = -32602,
    internalError = -32603,
    taskNotFound = -32001,
    taskNotCancelable = -32002,
    pushNotificationNotSupported = -32003,
    unsupportedOperation = -32004,
    contentTypeNotSupported = -32005,
    invalidAgentResponse = -32006,
    authenticatedExtendedCardNotConfigured = -32007,
    extensionSupportRequired = -32008,
    unsupportedProtocolVersion = -32009,
};

}  // namespace tarvo
