#include "Mesh/MailExtensionV1.hpp"

namespace tarvo {
namespace {

/// The text of a payload's member; null for one that is missing or no text.
const std::string* mailText(const JSONValue& payload, std::string_view key) {
    const auto* member = payload[key];
    return member != nullptr ? member->stringValue() : nullptr;
}

}  // namespace

JSONValue MailExtensionV1::encoded() const {
    JSONObject payload{{"subject", subject}, {"kind", wireWord(kind)}, {"priority", wireWord(priority)}};
    if (dueBy) payload.set("dueBy", dueBy->text());
    if (relatedTaskID) payload.set("relatedTaskId", *relatedTaskID);
    return payload;
}

Result<MailExtensionV1, SchemaViolation> MailExtensionV1::decode(const JSONValue& payload) {
    if (payload.objectValue() == nullptr) return failure(SchemaViolation{"not an object"});
    MailExtensionV1 mail;

    const auto* subject = mailText(payload, "subject");
    if (subject == nullptr || subject->empty()) return failure(SchemaViolation{"subject missing"});
    mail.subject = *subject;

    const auto* kind = mailText(payload, "kind");
    if (kind == nullptr) return failure(SchemaViolation{"kind missing"});
    const auto knownKind = fromWireWord<MailKind>(*kind);
    if (!knownKind) return failure(SchemaViolation{"kind not a known value: " + *kind});
    mail.kind = *knownKind;

    if (const auto* priority = mailText(payload, "priority")) {
        const auto known = fromWireWord<MailPriority>(*priority);
        if (!known) return failure(SchemaViolation{"priority not a known value: " + *priority});
        mail.priority = *known;
    }
    if (const auto* dueBy = mailText(payload, "dueBy")) {
        mail.dueBy = MeshInstant::parse(*dueBy);
        if (!mail.dueBy) return failure(SchemaViolation{"dueBy is not an RFC 3339 date-time"});
    }
    if (const auto* task = mailText(payload, "relatedTaskId")) mail.relatedTaskID = *task;
    return mail;
}

}  // namespace tarvo
