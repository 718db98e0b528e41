#include "Canvas/CanvasAdvice.hpp"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "Canvas/CanvasQuotedID.hpp"
#include "Canvas/CanvasTextBox.hpp"

namespace tarvo {
namespace {

/// How far texts may reach into each other before it shows.
constexpr double overlapTolerance = 2;
/// What counts as far in a drawing that is itself smaller.
constexpr double farDistance = 2000;

const std::string* textMember(const CanvasElement& element, std::string_view key) {
    const auto* member = element.extra.find(key);
    return member != nullptr ? member->stringValue() : nullptr;
}

const std::string* boundID(const CanvasElement& arrow, std::string_view binding) {
    const auto* member = arrow.extra.find(binding);
    const auto* id = member != nullptr ? (*member)["elementId"] : nullptr;
    return id != nullptr ? id->stringValue() : nullptr;
}

bool isFinite(const CanvasRect& box) {
    return std::isfinite(box.minX) && std::isfinite(box.minY) && std::isfinite(box.maxX) &&
           std::isfinite(box.maxY);
}

bool overlap(const CanvasRect& a, const CanvasRect& b) {
    return std::min(a.maxX, b.maxX) - std::max(a.minX, b.minX) > overlapTolerance &&
           std::min(a.maxY, b.maxY) - std::max(a.minY, b.minY) > overlapTolerance;
}

double distance(const CanvasRect& from, const CanvasRect& to) {
    const double across = std::max({from.minX - to.maxX, to.minX - from.maxX, 0.0});
    const double down = std::max({from.minY - to.maxY, to.minY - from.maxY, 0.0});
    return std::hypot(across, down);
}

bool haveOnePlace(const CanvasElement& a, const CanvasElement& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.angle == b.angle &&
           a.type == b.type;
}

/// Looks once at each element of a scene.
class Eye {
  public:
    Eye(const CanvasDocument& scene, const std::vector<std::string>& changedIDs) : scene_(scene) {
        for (const auto& id : changedIDs) {
            if (const auto position = scene.elements.find(id)) positions_.push_back(*position);
        }
        std::sort(positions_.begin(), positions_.end());
        positions_.erase(std::unique(positions_.begin(), positions_.end()), positions_.end());
        for (const auto position : positions_) {
            const auto& element = scene.elements[position];
            ids_.insert(element.id);
            if (element.isDeleted) continue;
            changed_.push_back(&element);
            places_.set(placeOf(element));
        }
    }

    std::vector<std::string> notes() && {
        if (!positions_.empty()) look();
        noteOverlaps();
        noteFarOnes();
        if (surplus_ > 0) notes_.push_back("And " + std::to_string(surplus_) + " more.");
        return std::move(notes_);
    }

  private:
    static constexpr std::size_t placeCount = 4096;
    struct Text {
        CanvasRect bounds;
        const CanvasElement* element = nullptr;
        bool isChanged = false;
    };

    static std::size_t placeOf(const CanvasElement& element) {
        const std::hash<double> hash;
        return (hash(element.x) * 31 + hash(element.y)) * 0x9e3779b97f4a7c15U >> 52;
    }

    template <class... Parts>
    void note(const Parts&... parts) {
        if (notes_.size() == CanvasAdvice::noteLimit) {
            ++surplus_;
            return;
        }
        std::string sentence;
        ((sentence += parts), ...);
        notes_.push_back(std::move(sentence));
    }

    const CanvasElement* live(const std::string& id) const {
        const auto* element = scene_.element(id);
        return element != nullptr && !element->isDeleted ? element : nullptr;
    }
    bool isOfTheChange(const std::string& id) const { return ids_.contains(id); }

    void look() {
        auto nextChanged = positions_.begin();
        std::size_t position = 0;
        for (const auto& element : scene_.elements) {
            const bool isChanged = nextChanged != positions_.end() && *nextChanged == position;
            if (isChanged) ++nextChanged;
            ++position;
            if (!element.isDeleted) lookAt(element, isChanged);
        }
    }

    void lookAt(const CanvasElement& element, bool isChanged) {
        if (element.type == "text") {
            lookAtText(element, isChanged);
        } else if (element.type == "arrow") {
            lookAtArrow(element, isChanged);
        }
        if (element.frameID) lookAtFrame(element, isChanged);
        if (places_.test(placeOf(element))) lookForPlace(element, isChanged);
        if (const auto bounds = element.bounds(); !isChanged && isFinite(bounds))
            rest_ = rest_ ? rest_->united(bounds) : bounds;
    }

    void lookAtText(const CanvasElement& element, bool isChanged) {
        if (!element.text || element.text->empty()) return;
        const auto bounds = CanvasTextBox::boundsOf(element);
        texts_.push_back({bounds, &element, isChanged});
        const auto* containerID = textMember(element, "containerId");
        if (containerID == nullptr || !(isChanged || isOfTheChange(*containerID))) return;
        const auto* container = live(*containerID);
        if (container == nullptr) {
            note("Text ", quotedCanvasID(element.id), " belongs to ", quotedCanvasID(*containerID),
                 ", which is not on the canvas.");
        } else if (container->type != "arrow" && bounds.maxX - bounds.minX > std::abs(container->width)) {
            note("Text ", quotedCanvasID(element.id), " is wider than its container ",
                 quotedCanvasID(*containerID), ".");
        }
    }

    void lookAtArrow(const CanvasElement& arrow, bool isChanged) {
        const auto* start = boundID(arrow, "startBinding");
        const auto* end = boundID(arrow, "endBinding");
        for (const auto* bound : {start, end}) {
            if (bound == nullptr || !(isChanged || isOfTheChange(*bound)) || live(*bound) != nullptr)
                continue;
            note("Arrow ", quotedCanvasID(arrow.id), " is bound to ", quotedCanvasID(*bound),
                 ", which is not on the canvas.");
        }
        if (isChanged && (start == nullptr) != (end == nullptr)) {
            note("Arrow ", quotedCanvasID(arrow.id), " is bound at its ", start != nullptr ? "start" : "end",
                 " only.");
        }
    }

    void lookAtFrame(const CanvasElement& element, bool isChanged) {
        if (!isChanged && !isOfTheChange(*element.frameID)) return;
        const auto* frame = live(*element.frameID);
        if (frame == nullptr) {
            note("Element ", quotedCanvasID(element.id), " is said to be in frame ",
                 quotedCanvasID(*element.frameID), ", which is not on the canvas.");
        } else if (!element.bounds().intersects(frame->bounds())) {
            note("Element ", quotedCanvasID(element.id), " lies outside frame ",
                 quotedCanvasID(*element.frameID), ", which it is said to be in.");
        }
    }

    void lookForPlace(const CanvasElement& element, bool isChanged) {
        for (const auto* other : changed_) {
            // Of two changed ones the later tells.
            if (other == &element) {
                if (isChanged) return;
                continue;
            }
            if (!haveOnePlace(element, *other)) continue;
            note("Elements ", quotedCanvasID(other->id), " and ", quotedCanvasID(element.id), " of type ",
                 quotedCanvasID(element.type), " lie exactly on top of one another.");
            return;
        }
    }

    void noteOverlaps() {
        for (std::size_t i = 0; i < texts_.size(); ++i) {
            if (!texts_[i].isChanged) continue;
            for (std::size_t j = 0; j < texts_.size(); ++j) {
                const auto& other = texts_[j];
                if (i == j || (other.isChanged && j < i) || !overlap(texts_[i].bounds, other.bounds))
                    continue;
                note("Text ", quotedCanvasID(texts_[i].element->id), " overlaps text ",
                     quotedCanvasID(other.element->id), ".");
            }
        }
    }

    void noteFarOnes() {
        if (!rest_) return;
        const double far =
            std::max(farDistance, std::hypot(rest_->maxX - rest_->minX, rest_->maxY - rest_->minY));
        const CanvasElement* first = nullptr;
        std::size_t others = 0;
        for (const auto* element : changed_) {
            if (distance(element->bounds(), *rest_) <= far) continue;
            if (first == nullptr) {
                first = element;
            } else {
                ++others;
            }
        }
        if (first == nullptr) return;
        note("Element ", quotedCanvasID(first->id),
             others > 0 ? " and " + std::to_string(others) + " more lie" : " lies",
             " far from the rest of the drawing.");
    }

    const CanvasDocument& scene_;
    /// Of what was changed, in ascending order.
    std::vector<std::size_t> positions_;
    std::set<std::string_view> ids_;
    /// Those of it that are live.
    std::vector<const CanvasElement*> changed_;
    /// Where those are, so that most others are told apart from them by one bit.
    std::bitset<placeCount> places_;
    std::vector<Text> texts_;
    std::optional<CanvasRect> rest_;
    std::vector<std::string> notes_;
    std::size_t surplus_ = 0;
};

}  // namespace

std::vector<std::string> CanvasAdvice::notes(const CanvasDocument& scene,
                                             const std::vector<std::string>& changedIDs) {
    return Eye(scene, changedIDs).notes();
}

}  // namespace tarvo
