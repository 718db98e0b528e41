#pragma once

#include <cstdint>
#include <filesystem>
#include <variant>
#include <vector>

#include "Platform/Time.hpp"

namespace tarvo {

/// What an agent's home takes on the disk, in bytes.
struct AgentStorageUsage {
    std::uint64_t memoryBytes = 0;
    std::uint64_t importedBytes = 0;
    std::uint64_t filesBytes = 0;
    std::uint64_t otherBytes = 0;

    [[nodiscard]] std::uint64_t totalBytes() const {
        return memoryBytes + importedBytes + filesBytes + otherBytes;
    }
    bool operator==(const AgentStorageUsage&) const = default;
};

/// A part of a home that takes more than it may.
struct AgentStorageViolation {
    struct Memory {
        std::uint64_t bytes = 0;
        std::uint64_t limit = 0;
        bool operator==(const Memory&) const = default;
    };
    struct Imported {
        std::uint64_t bytes = 0;
        std::uint64_t limit = 0;
        bool operator==(const Imported&) const = default;
    };
    std::variant<Memory, Imported> part;

    bool operator==(const AgentStorageViolation&) const = default;
};

/// How much of a home the agent's memory and what was imported may take. The rest has no limit.
struct AgentStorageBudget {
    std::uint64_t maxMemoryBytes = 0;
    std::uint64_t maxImportedBytes = 0;

    /// 20 MiB of memory and 1 GiB of imported files.
    static constexpr AgentStorageBudget default_() { return {20'971'520, 1'073'741'824}; }

    /// Memory first. What is at its limit is within it.
    [[nodiscard]] std::vector<AgentStorageViolation> violations(const AgentStorageUsage& usage) const;

    bool operator==(const AgentStorageBudget&) const = default;
};

/// A file that was imported into a home.
struct AgentImportedFile {
    std::filesystem::path url;
    std::uint64_t bytes = 0;
    Date modifiedAt;

    bool operator==(const AgentImportedFile&) const = default;
};

/// What would bring a home back within its budget.
struct AgentStorageCleanupPlan {
    bool shouldCompactMemory = false;
    std::vector<std::filesystem::path> importedFilesToRemove;

    bool operator==(const AgentStorageCleanupPlan&) const = default;
};

}  // namespace tarvo
