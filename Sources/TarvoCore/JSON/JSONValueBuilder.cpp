#include "JSON/JSONValueBuilder.hpp"

namespace tarvo {

void JSONValueBuilder::value(JSONValue value) {
    if (frames_.empty()) {
        result_ = std::move(value);
    } else if (auto& frame = frames_.back(); frame.isObject) {
        frame.members.set(frame.key, std::move(value));
    } else {
        frame.elements.push_back(std::move(value));
    }
}

void JSONValueBuilder::endObject() {
    JSONValue object(std::move(frames_.back().members));
    frames_.pop_back();
    value(std::move(object));
}

void JSONValueBuilder::endArray() {
    JSONValue array(std::move(frames_.back().elements));
    frames_.pop_back();
    value(std::move(array));
}

}  // namespace tarvo
