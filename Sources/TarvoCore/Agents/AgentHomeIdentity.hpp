#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

/// The names of agents' home directories, made of the agents' names. Two that differ in case alone are the
/// same directory on some disks, so they are compared by their lower-cased forms.
namespace AgentHomeIdentity {

/// In characters as a reader counts them.
inline constexpr std::size_t maxSlugLength = 64;

/// The canonical directory name for a text: letters, digits and ".", "_", "-", each other code point an "_",
/// at most `maxSlugLength` characters. Never empty, "." or "..", and never with a slash or a NUL.
///
/// The slug of a slug is the same, but for one that was cut at the limit behind a "." or "_", which ends it
/// only as long as nobody asks again.
[[nodiscard]] std::string slug(std::string_view from);

/// Whether a directory name is the slug of itself.
[[nodiscard]] bool isCanonical(std::string_view slug);

/// A slug that none of those in use equals: where it is taken with "-2", "-3" and so on at its end, within
/// the same limit.
[[nodiscard]] std::string uniqueSlug(std::string_view from, const std::vector<std::string>& existingSlugs);
/// The same for a set of lower-cased slugs.
[[nodiscard]] std::string uniqueSlug(std::string_view from,
                                     const std::set<std::string>& takenLowercasedSlugs);

/// An identifier to show to outside clients: lower-case ASCII letters and digits, with single hyphens
/// between.
[[nodiscard]] std::string clientSlug(std::string_view from);

}  // namespace AgentHomeIdentity
}  // namespace tarvo
