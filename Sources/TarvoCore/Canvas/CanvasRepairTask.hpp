#pragma once

#include <cstddef>
#include <string>
#include <variant>

#include "Canvas/Events/CanvasEventLogReader.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// Something about a canvas's files that a person should see to.
struct CanvasRepairTask {
    struct PortableDocumentUnreadable {
        std::string path;
        bool operator==(const PortableDocumentUnreadable&) const = default;
    };
    struct PortableDocumentWriteFailed {
        std::string path;
        bool operator==(const PortableDocumentWriteFailed&) const = default;
    };
    struct LogStopped {
        CanvasEventLogStop stop;
        bool operator==(const LogStopped&) const = default;
    };
    /// Another program drew in the portable file, which was brought in line with the events; what it held is
    /// in the copy.
    struct ForeignDrawingKept {
        std::string path;
        std::string copyPath;
        std::size_t elementCount = 0;
        bool operator==(const ForeignDrawingKept&) const = default;
    };
    /// The same, but it could not be copied.
    struct ForeignDrawingNotKept {
        std::string path;
        std::size_t elementCount = 0;
        bool operator==(const ForeignDrawingNotKept&) const = default;
    };
    using Kind = std::variant<PortableDocumentUnreadable, PortableDocumentWriteFailed, LogStopped,
                              ForeignDrawingKept, ForeignDrawingNotKept>;

    std::string canvasID;
    UUID workspaceID;
    Kind kind;

    [[nodiscard]] static std::string description(const Kind& kind);
    bool operator==(const CanvasRepairTask&) const = default;
};

}  // namespace tarvo
