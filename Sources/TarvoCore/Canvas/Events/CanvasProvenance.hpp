#pragma once

#include <string>
#include <variant>

#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// Where an event comes from.
struct CanvasProvenance {
    /// Made as it is told.
    struct Live {
        bool operator==(const Live&) const = default;
    };
    /// Made out of a canvas of another storage engine.
    struct Migrated {
        std::string source;
        bool operator==(const Migrated&) const = default;
    };
    struct Imported {
        std::string source;
        bool operator==(const Imported&) const = default;
    };
    using Case = std::variant<Live, Migrated, Imported>;

    Case value;

    bool operator==(const CanvasProvenance&) const = default;
};

template <>
inline constexpr auto wire<CanvasProvenance::Live> = record<CanvasProvenance::Live>();
template <>
inline constexpr auto wire<CanvasProvenance::Migrated> =
    record(required("source", &CanvasProvenance::Migrated::source));
template <>
inline constexpr auto wire<CanvasProvenance::Imported> =
    record(required("source", &CanvasProvenance::Imported::source));
template <>
inline constexpr auto wire<CanvasProvenance::Case> = oneKey<CanvasProvenance::Case>("live", "migrated",
                                                                                    "imported");
template <>
inline constexpr auto wire<CanvasProvenance> = single(&CanvasProvenance::value);

}  // namespace tarvo
