#include "Canvas/CanvasMutation.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "Canvas/CanvasConnection.hpp"
#include "Platform/FNV1a.hpp"

namespace tarvo {
namespace {

using Op = CanvasOperation;

bool hasFiniteBox(const CanvasElement& element) {
    const auto box = element.bounds();
    return std::isfinite(box.minX) && std::isfinite(box.minY) && std::isfinite(box.maxX) &&
           std::isfinite(box.maxY);
}

void apply(const CanvasElementPatch& patch, CanvasElement& element) {
    const auto take = [](const auto& value, auto& into) {
        if (value) into = *value;
    };
    take(patch.x, element.x);
    take(patch.y, element.y);
    take(patch.width, element.width);
    take(patch.height, element.height);
    take(patch.angle, element.angle);
    take(patch.strokeColor, element.strokeColor);
    take(patch.backgroundColor, element.backgroundColor);
    if (!patch.text) return;
    element.text = patch.text;
    // The text before it was wrapped to its container; the next one to wrap it starts from there.
    if (element.extra.contains("originalText")) element.extra.set("originalText", *patch.text);
}

class Mutation {
  public:
    Mutation(const CanvasDocument& document, const std::vector<std::size_t>& positions,
             const CanvasMutation::Stamp& stamp)
        : document_(document), positions_(positions), stamp_(stamp) {
        changes_.reserve(positions.size());
    }

    [[nodiscard]] Result<CanvasMutation::Changes, CanvasOperationRejection> result() && {
        for (const auto& change : changes_) {
            // One that came out of a file with such a box can still be locked or deleted.
            if (!hasFiniteBox(*change.after) && (!change.before || hasFiniteBox(**change.before))) {
                return failure(
                    CanvasOperationRejection{CanvasOperationRejection::NonFiniteGeometry{change.after->id}});
            }
        }
        return std::move(changes_);
    }

    void operator()(const Op::CreateElements& create) {
        for (std::size_t i = 0; i < create.elements.size(); ++i) {
            auto element = create.elements[i];
            element.isDeleted = false;
            add(positions_[i], std::move(element));
        }
    }
    void operator()(const Op::UpdateElements& update) {
        for (std::size_t i = 0; i < update.patches.size(); ++i) {
            auto element = present(i);
            apply(update.patches[i], element);
            add(positions_[i], std::move(element));
        }
    }
    void operator()(const Op::MoveElements& move) {
        changeEach([&](CanvasElement& element) {
            element.x += move.dx;
            element.y += move.dy;
        });
    }
    void operator()(const Op::ConnectElements& connect) {
        auto connection = CanvasConnection::between(connect, document_, positions_);
        add(positions_[0], std::move(connection.arrow));
        for (auto& [position, element] : connection.ends) add(position, std::move(element));
    }
    void operator()(const Op::LockElements& lock) {
        changeEach([&](CanvasElement& element) { element.locked = lock.locked; });
    }
    void operator()(const Op::DeleteElements&) {
        changeEach([](CanvasElement& element) { element.isDeleted = true; });
    }
    void operator()(const Op::RestoreElements&) {
        changeEach([](CanvasElement& element) { element.isDeleted = false; });
    }
    void operator()(const Op::GroupElements& group) {
        changeEach([&](CanvasElement& element) { element.groupIDs.push_back(group.groupID); });
    }
    void operator()(const Op::FrameElements& frame) {
        changeEach([&](CanvasElement& element) { element.frameID = frame.frameID; });
    }
    void operator()(const Op::AssignRole&) {}
    void operator()(const Op::AddComment&) {}

  private:
    [[nodiscard]] const CanvasElement& present(std::size_t target) const {
        return document_.elements[positions_[target]];
    }
    void add(std::size_t position, CanvasElement after) {
        stamp_.mark(after);
        std::optional<CopyOnWrite<CanvasElement>> before;
        if (position < document_.elements.size()) before = document_.elements.shared(position);
        changes_.push_back({position, std::move(before), std::move(after)});
    }
    template <class Change>
    void changeEach(Change change) {
        for (std::size_t i = 0; i < positions_.size(); ++i) {
            auto element = present(i);
            change(element);
            add(positions_[i], std::move(element));
        }
    }

    const CanvasDocument& document_;
    const std::vector<std::size_t>& positions_;
    CanvasMutation::Stamp stamp_;
    CanvasMutation::Changes changes_;
};

}  // namespace

void CanvasMutation::Stamp::mark(CanvasElement& element) const {
    constexpr std::uint64_t nonceBound = 2147483647;
    // A file may claim the highest version there is; the sum then starts over instead of being undefined.
    element.version = static_cast<std::int64_t>(static_cast<std::uint64_t>(element.version) + 1);
    auto hash = FNV1a::hash64(element.id, FNV1a::hash64("nonce:"));
    hash = FNV1a::hash64(std::to_string(revision), FNV1a::hash64(":", hash));
    element.versionNonce = static_cast<std::int64_t>(hash % nonceBound);
    element.updated = timestampMS;
}

Result<CanvasMutation::Changes, CanvasOperationRejection> CanvasMutation::mutate(
    const CanvasOperation& operation, const CanvasDocument& in, const std::vector<std::size_t>& positions,
    const Stamp& stamp) {
    Mutation mutation(in, positions, stamp);
    std::visit(mutation, operation.value);
    return std::move(mutation).result();
}

}  // namespace tarvo
