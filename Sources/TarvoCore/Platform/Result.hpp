#pragma once

#include <tl/expected.hpp>
#include <utility>

namespace tarvo {

/// A value, or the reason why there is none. Refusals and failures travel as values; nothing throws them.
template <class T, class E>
using Result = tl::expected<T, E>;

/// The failing side of a `Result`, ready to be returned.
template <class E>
[[nodiscard]] constexpr auto failure(E&& reason) {
    return tl::unexpected<std::decay_t<E>>(std::forward<E>(reason));
}

/// Visits a variant with one lambda a case; a case without a lambda does not compile.
template <class... Cases>
struct overloaded : Cases... {
    using Cases::operator()...;
};
template <class... Cases>
overloaded(Cases...) -> overloaded<Cases...>;

}  // namespace tarvo
