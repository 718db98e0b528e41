#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "JSON/JSONForms.hpp"
#include "Platform/PersistentTable.hpp"

namespace tarvo {

/// A comment as the canvas shows it.
struct ProjectedComment {
    std::string id;
    /// Absent for a comment on the canvas as a whole.
    std::optional<std::string> elementID;
    std::string body;
    std::string authorID;
    Milliseconds createdAtMS;

    bool operator==(const ProjectedComment&) const = default;
};

template <>
inline constexpr auto wire<ProjectedComment> =
    record(required("id", &ProjectedComment::id), absentWhenEmpty("elementID", &ProjectedComment::elementID),
           required("body", &ProjectedComment::body), required("authorID", &ProjectedComment::authorID),
           required("createdAtMS", &ProjectedComment::createdAtMS));

/// Comments are found by their id.
struct ProjectedCommentKey {
    static const std::string& key(const ProjectedComment& comment) { return comment.id; }
    static std::uint64_t hash(std::string_view id) { return std::hash<std::string_view>{}(id); }
};
/// Comments in the order in which they were made.
using CanvasComments = PersistentTable<ProjectedComment, ProjectedCommentKey>;

}  // namespace tarvo
