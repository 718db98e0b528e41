#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "JSON/JSONValue.hpp"

namespace tarvo {

/// Takes the operations of `JSONWriter` and builds the `JSONValue` that the text would have held.
class JSONValueBuilder {
  public:
    void beginObject() { frames_.push_back({.isObject = true, .key = {}, .members = {}, .elements = {}}); }
    void key(std::string_view name) { frames_.back().key = name; }
    void plainKey(std::string_view name) { key(name); }
    void endObject();
    void beginArray() { frames_.push_back({.isObject = false, .key = {}, .members = {}, .elements = {}}); }
    void endArray();

    void string(std::string_view text) { value(JSONValue(text)); }
    void number(double number) { value(JSONValue(number)); }
    void integer(std::int64_t number) { value(JSONValue(number)); }
    void unsignedInteger(std::uint64_t number) { value(JSONValue(number)); }
    void boolean(bool truth) { value(JSONValue(truth)); }
    void null() { value(JSONValue()); }
    void value(JSONValue value);

    [[nodiscard]] JSONValue result() && { return std::move(result_); }

  private:
    struct Frame {
        bool isObject;
        std::string key;
        JSONObject members;
        JSONArray elements;
    };
    std::vector<Frame> frames_;
    JSONValue result_;
};

}  // namespace tarvo
