#pragma once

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
    using Kind = std::variant<PortableDocumentUnreadable, PortableDocumentWriteFailed, LogStopped>;

    std::string canvasID;
    UUID workspaceID;
    Kind kind;

    [[nodiscard]] static std::string description(const Kind& kind);
    bool operator==(const CanvasRepairTask&) const = default;
};

}  // namespace tarvo
