#include "Agents/CreationLimit.hpp"

namespace tarvo {

CreationLimitTable CreationLimitTable::default_() {
    return {{{CreatableResource::session, {5, 60'000, 40}},
             {CreatableResource::browserWindow, {3, 60'000, 12}},
             {CreatableResource::canvas, {5, 60'000, 30}},
             {CreatableResource::agent, {2, 300'000, 5}}}};
}

const CreationLimit& CreationLimitTable::operator[](CreatableResource resource) const {
    const auto at = limits.find(resource);
    return at != limits.end() ? at->second : fallback;
}

}  // namespace tarvo
