#include "Canvas/CanvasOperationChecks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "Text/Graphemes.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

using Op = CanvasOperation;
using Rejection = CanvasOperationRejection;
/// Nothing when all is well.
using Refusal = std::optional<Rejection>;

std::string_view idOf(const std::string& id) {
    return id;
}
template <class Named>
std::string_view idOf(const Named& named) {
    return named.id;
}

/// Of the ids that stand twice the lowest.
template <class Named>
std::optional<std::string> repeatedID(const std::vector<Named>& all) {
    if (all.size() < 2) return std::nullopt;
    std::vector<std::string_view> ids;
    ids.reserve(all.size());
    for (const auto& one : all) ids.push_back(idOf(one));
    std::sort(ids.begin(), ids.end());
    const auto repeated = std::adjacent_find(ids.begin(), ids.end());
    return repeated != ids.end() ? std::optional(std::string(*repeated)) : std::nullopt;
}

template <class Named>
Refusal refusalOfRepeats(const std::vector<Named>& all) {
    if (auto id = repeatedID(all)) return Rejection{Rejection::DuplicateElement{*std::move(id)}};
    return std::nullopt;
}

Refusal refusalOfID(const std::string& id) {
    if (id.empty() || hasMoreCharactersThan(id, Op::organisationIdentifierLimit))
        return Rejection{Rejection::InvalidOrganisationID{id}};
    return std::nullopt;
}

bool areFinite(std::initializer_list<double> numbers) {
    return std::all_of(numbers.begin(), numbers.end(), [](double number) { return std::isfinite(number); });
}

Refusal structureOf(const CanvasElement& element) {
    if (auto refusal = refusalOfID(element.id)) return refusal;
    if (!areFinite({element.x, element.y, element.width, element.height, element.angle, element.strokeWidth,
                    element.roughness, element.opacity}))
        return Rejection{Rejection::NonFiniteGeometry{element.id}};
    if (element.type.empty()) return Rejection{Rejection::UnencodableOperation{"createElements"}};
    for (const auto& group : element.groupIDs) {
        if (auto refusal = refusalOfID(group)) return refusal;
    }
    if (auto group = repeatedID(element.groupIDs))
        return Rejection{Rejection::DuplicateGroupID{*std::move(group)}};
    if (!element.frameID) return std::nullopt;
    if (element.frameID == element.id) return Rejection{Rejection::SelfContainment{element.id}};
    return refusalOfID(*element.frameID);
}

struct Structure {
    Refusal operator()(const Op::CreateElements& create) const {
        for (const auto& element : create.elements) {
            if (auto refusal = structureOf(element)) return refusal;
        }
        return refusalOfRepeats(create.elements);
    }
    Refusal operator()(const Op::UpdateElements& update) const {
        for (const auto& patch : update.patches) {
            if (patch.touchedProperties().empty()) return Rejection{Rejection::EmptyPatch{patch.id}};
            if (!areFinite({patch.x.value_or(0), patch.y.value_or(0), patch.width.value_or(0),
                            patch.height.value_or(0), patch.angle.value_or(0)}))
                return Rejection{Rejection::NonFiniteGeometry{patch.id}};
        }
        return refusalOfRepeats(update.patches);
    }
    Refusal operator()(const Op::MoveElements& move) const {
        if (!areFinite({move.dx, move.dy})) return Rejection{Rejection::NonFiniteGeometry{move.ids.front()}};
        return refusalOfRepeats(move.ids);
    }
    Refusal operator()(const Op::ConnectElements& connect) const {
        if (auto refusal = refusalOfID(connect.arrowID)) return refusal;
        if (connect.from == connect.to || connect.arrowID == connect.from)
            return Rejection{Rejection::SelfConnection{connect.from}};
        if (connect.arrowID == connect.to) return Rejection{Rejection::SelfConnection{connect.to}};
        return std::nullopt;
    }
    Refusal operator()(const Op::LockElements& lock) const { return refusalOfRepeats(lock.ids); }
    Refusal operator()(const Op::DeleteElements& deletion) const { return refusalOfRepeats(deletion.ids); }
    Refusal operator()(const Op::RestoreElements& restore) const { return refusalOfRepeats(restore.ids); }
    Refusal operator()(const Op::GroupElements& group) const {
        if (auto refusal = refusalOfID(group.groupID)) return refusal;
        return refusalOfRepeats(group.ids);
    }
    Refusal operator()(const Op::FrameElements& frame) const {
        if (frame.frameID) {
            if (auto refusal = refusalOfID(*frame.frameID)) return refusal;
            if (std::find(frame.ids.begin(), frame.ids.end(), *frame.frameID) != frame.ids.end())
                return Rejection{Rejection::SelfContainment{*frame.frameID}};
        }
        return refusalOfRepeats(frame.ids);
    }
    Refusal operator()(const Op::AssignRole& assign) const {
        if (isBlank(assign.actorID)) return Rejection{Rejection::EmptyOperation{}};
        return std::nullopt;
    }
    Refusal operator()(const Op::AddComment& add) const {
        if (auto refusal = refusalOfID(add.commentID)) return refusal;
        if (isBlank(add.body)) return Rejection{Rejection::EmptyOperation{}};
        constexpr auto limit = Op::commentBodyCharacterLimit;
        if (!hasMoreCharactersThan(add.body, limit)) return std::nullopt;
        return Rejection{Rejection::TextTooLong{add.commentID, limit,
                                                static_cast<std::int64_t>(characterCount(add.body))}};
    }
};

/// Keeps the largest of what is measured.
class Largest {
  public:
    void see(const std::string& elementID, std::size_t bytes) {
        if (largest_ && bytes <= largest_->bytes) return;
        largest_ = CanvasOperationShape::Measured{elementID, bytes};
    }
    [[nodiscard]] std::optional<CanvasOperationShape::Measured> result() && { return std::move(largest_); }

  private:
    std::optional<CanvasOperationShape::Measured> largest_;
};

std::optional<CanvasOperationShape::Measured> longestText(const Op& operation) {
    Largest longest;
    if (const auto* create = std::get_if<Op::CreateElements>(&operation.value)) {
        for (const auto& element : create->elements) {
            if (element.text) longest.see(element.id, element.text->size());
        }
    } else if (const auto* update = std::get_if<Op::UpdateElements>(&operation.value)) {
        for (const auto& patch : update->patches) {
            if (patch.text) longest.see(patch.id, patch.text->size());
        }
    } else if (const auto* add = std::get_if<Op::AddComment>(&operation.value)) {
        longest.see(add->commentID, add->body.size());
    }
    return std::move(longest).result();
}

const std::string* textMember(const JSONValue* object, std::string_view key) {
    const auto* member = object != nullptr ? (*object)[key] : nullptr;
    return member != nullptr ? member->stringValue() : nullptr;
}

std::optional<CanvasOperationShape::Measured> largestAttachment(const Op& operation,
                                                                const CanvasDocument& document) {
    Largest largest;
    const auto* create = std::get_if<Op::CreateElements>(&operation.value);
    if (create == nullptr) return std::nullopt;
    for (const auto& element : create->elements) {
        if (element.type != "image") continue;
        if (const auto* own = element.extra.find("dataURL"); own != nullptr && own->stringValue() != nullptr)
            largest.see(element.id, own->stringValue()->size());
        const auto* fileID = element.extra.find("fileId");
        if (fileID == nullptr || fileID->stringValue() == nullptr) continue;
        const auto* data = textMember(document.files[*fileID->stringValue()], "dataURL");
        if (data != nullptr) largest.see(element.id, data->size());
    }
    return std::move(largest).result();
}

/// Looks the targets of an operation up. The first refusal stays, and ends the search.
class TargetSearch {
  public:
    explicit TargetSearch(const CanvasState& state) : state_(state), elements_(state.document.elements) {}

    using Positions = Result<std::vector<std::size_t>, Rejection>;
    [[nodiscard]] Positions result() && {
        if (refusal_) return failure(*std::move(refusal_));
        return std::move(positions_);
    }

    void operator()(const Op::CreateElements& create) {
        positions_.reserve(create.elements.size());
        for (const auto& element : create.elements) {
            if (!placeNew(element.id)) return;
        }
        checkFrames(create.elements);
    }
    void operator()(const Op::UpdateElements& update) { findUnlocked(update.patches); }
    void operator()(const Op::MoveElements& move) { findUnlocked(move.ids); }
    void operator()(const Op::ConnectElements& connect) {
        if (const auto* arrow = state_.document.element(connect.arrowID);
            arrow != nullptr && !arrow->isDeleted) {
            if (arrow->type != "arrow" && arrow->type != "line")
                return refuse(Rejection::DuplicateElement{connect.arrowID});
            findUnlocked(connect.arrowID);
        } else {
            placeNew(connect.arrowID);
        }
        findUnlocked(connect.from) && findUnlocked(connect.to);
    }
    void operator()(const Op::LockElements& lock) {
        positions_.reserve(lock.ids.size());
        for (const auto& id : lock.ids) {
            if (find(id) == nullptr) return;
        }
    }
    void operator()(const Op::DeleteElements& deletion) { findUnlocked(deletion.ids); }
    void operator()(const Op::RestoreElements& restore) {
        positions_.reserve(restore.ids.size());
        for (const auto& id : restore.ids) {
            const auto position = elements_.find(id);
            if (!position) return refuse(Rejection::UnknownElement{id});
            if (!elements_[*position].isDeleted) return refuse(Rejection::DuplicateElement{id});
            positions_.push_back(*position);
        }
    }
    void operator()(const Op::GroupElements& group) {
        findUnlocked(group.ids);
        for (const auto position : positions_) {
            const auto& groups = elements_[position].groupIDs;
            if (std::find(groups.begin(), groups.end(), group.groupID) != groups.end())
                return refuse(Rejection::DuplicateGroupID{group.groupID});
        }
    }
    void operator()(const Op::FrameElements& frame) {
        findUnlocked(frame.ids);
        if (!frame.frameID || refusal_) return;
        const auto* target = liveFrame(*frame.frameID);
        if (target == nullptr) return;
        for (std::size_t depth = 0; target != nullptr && target->frameID; ++depth) {
            if (depth == frameDepthLimit ||
                std::find(frame.ids.begin(), frame.ids.end(), *target->frameID) != frame.ids.end())
                return refuse(Rejection::SelfContainment{*frame.frameID});
            target = state_.document.element(*target->frameID);
        }
    }
    void operator()(const Op::AssignRole&) {}
    void operator()(const Op::AddComment& add) {
        if (state_.comments.find(add.commentID)) return refuse(Rejection::DuplicateElement{add.commentID});
        if (add.elementID) find(*add.elementID);
        positions_.clear();
    }

  private:
    /// No drawing nests frames as deep; a file may claim frames that contain each other.
    static constexpr std::size_t frameDepthLimit = 64;

    template <class Case>
    void refuse(Case reason) {
        if (!refusal_) refusal_ = Rejection{std::move(reason)};
    }

    const CanvasElement* find(const std::string& id) {
        const auto position = elements_.find(id);
        if (!position || elements_[*position].isDeleted) {
            refuse(Rejection::UnknownElement{id});
            return nullptr;
        }
        positions_.push_back(*position);
        return &elements_[*position];
    }
    bool findUnlocked(const std::string& id) {
        const auto* element = find(id);
        if (element != nullptr && element->locked) refuse(Rejection::ElementLocked{id});
        return !refusal_;
    }
    template <class Named>
    void findUnlocked(const std::vector<Named>& all) {
        positions_.reserve(all.size());
        for (const auto& one : all) {
            if constexpr (std::is_same_v<Named, std::string>) {
                if (!findUnlocked(one)) return;
            } else {
                if (!findUnlocked(one.id)) return;
            }
        }
    }
    bool placeNew(const std::string& id) {
        const auto position = elements_.find(id);
        if (position && !elements_[*position].isDeleted) refuse(Rejection::DuplicateElement{id});
        positions_.push_back(position ? *position : elements_.size() + added_++);
        return !refusal_;
    }

    const CanvasElement* liveFrame(const std::string& id) {
        const auto* frame = state_.document.element(id);
        if (frame == nullptr || frame->isDeleted) {
            refuse(Rejection::UnknownElement{id});
            return nullptr;
        }
        if (frame->isFrame()) return frame;
        refuse(Rejection::InvalidOrganisationID{id});
        return nullptr;
    }
    /// New elements may lie in frames of the scene and in frames that come with them, but not in a ring of
    /// frames.
    void checkFrames(const std::vector<CanvasElement>& added) {
        if (std::none_of(added.begin(), added.end(), [](const auto& one) { return one.frameID.has_value(); }))
            return;
        std::unordered_map<std::string_view, const CanvasElement*> byID;
        for (const auto& element : added) byID.emplace(element.id, &element);
        for (const auto& element : added) {
            const auto* inner = &element;
            for (std::size_t depth = 0; inner->frameID; ++depth) {
                if (depth == frameDepthLimit) return refuse(Rejection::SelfContainment{element.id});
                const auto outer = byID.find(*inner->frameID);
                if (outer == byID.end()) {
                    liveFrame(*inner->frameID);
                    break;
                }
                inner = outer->second;
                if (!inner->isFrame()) return refuse(Rejection::InvalidOrganisationID{inner->id});
            }
            if (refusal_) return;
        }
    }

    const CanvasState& state_;
    const CanvasElementList& elements_;
    std::vector<std::size_t> positions_;
    std::size_t added_ = 0;
    Refusal refusal_;
};

}  // namespace

Result<void, CanvasOperationRejection> CanvasOperationChecks::validateStructure(
    const CanvasOperation& operation) {
    if (auto refusal = std::visit(Structure{}, operation.value)) return failure(*std::move(refusal));
    return {};
}

Result<CanvasOperationShape, CanvasOperationRejection> CanvasOperationChecks::measure(
    const CanvasOperation& operation, const CanvasDocument& document) {
    constexpr std::size_t usualBytes = 1000;
    std::string encoded;
    encoded.reserve(usualBytes);
    JSONWriter writer(encoded);
    writeJSON(writer, operation);
    if (!writer.ok())
        return failure(Rejection{Rejection::UnencodableOperation{std::string(operation.kind())}});
    return CanvasOperationShape{.elementCount = operation.targetCount(),
                                .encodedBytes = encoded.size(),
                                .longestText = longestText(operation),
                                .largestAttachment = largestAttachment(operation, document)};
}

Result<std::vector<std::size_t>, CanvasOperationRejection> CanvasOperationChecks::validateTargets(
    const CanvasOperation& operation, const CanvasState& in) {
    TargetSearch search(in);
    std::visit(search, operation.value);
    return std::move(search).result();
}

}  // namespace tarvo
