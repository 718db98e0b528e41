#pragma once

#include <optional>
#include <string>

#include "JSON/JSONForms.hpp"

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

}  // namespace tarvo
