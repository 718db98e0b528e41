#pragma once

#include <optional>
#include <string>

#include "JSON/JSONCodec.hpp"
#include "Mesh/MeshInstant.hpp"
#include "Mesh/SchemaViolation.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

enum class MailKind { request, status, handoff, review, fyi };
template <>
inline constexpr auto wire<MailKind> = words<MailKind>({{MailKind::request, "request"},
                                                        {MailKind::status, "status"},
                                                        {MailKind::handoff, "handoff"},
                                                        {MailKind::review, "review"},
                                                        {MailKind::fyi, "fyi"}});

enum class MailPriority { normal, urgent };
template <>
inline constexpr auto wire<MailPriority> = words<MailPriority>({{MailPriority::normal, "normal"},
                                                                {MailPriority::urgent, "urgent"}});

/// Mail about a work item.
struct MailExtensionV1 {
    std::string subject{};
    MailKind kind = MailKind::request;
    MailPriority priority = MailPriority::normal;
    std::optional<MeshInstant> dueBy{};
    std::optional<std::string> relatedTaskID{};

    /// For a message's metadata, where the task's key is `relatedTaskId`.
    [[nodiscard]] JSONValue encoded() const;
    [[nodiscard]] static Result<MailExtensionV1, SchemaViolation> decode(const JSONValue& payload);
    bool operator==(const MailExtensionV1&) const = default;
};
/// As it is stored.
template <>
inline constexpr auto wire<MailExtensionV1> = record(
    required("subject", &MailExtensionV1::subject), required("kind", &MailExtensionV1::kind),
    defaulted("priority", &MailExtensionV1::priority), absentWhenEmpty("dueBy", &MailExtensionV1::dueBy),
    absentWhenEmpty("relatedTaskID", &MailExtensionV1::relatedTaskID));

}  // namespace tarvo
