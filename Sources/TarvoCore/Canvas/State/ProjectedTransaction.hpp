#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Canvas/State/CanvasUndoStep.hpp"
#include "Platform/PersistentTable.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// An operation as undo knows it.
struct ProjectedTransaction {
    UUID id;
    std::int64_t firstSeq = 0;
    std::int64_t lastSeq = 0;
    /// What takes it back, from the last to the first.
    std::vector<CanvasUndoStep> steps;
    bool isUndone = false;

    bool operator==(const ProjectedTransaction&) const = default;
};

template <>
inline constexpr auto wire<ProjectedTransaction> = record(
    required("id", &ProjectedTransaction::id), required("firstSeq", &ProjectedTransaction::firstSeq),
    required("lastSeq", &ProjectedTransaction::lastSeq), required("steps", &ProjectedTransaction::steps),
    required("isUndone", &ProjectedTransaction::isUndone));

/// Transactions are found by their id.
struct ProjectedTransactionKey {
    static const UUID& key(const ProjectedTransaction& transaction) { return transaction.id; }
    static std::uint64_t hash(const UUID& id) { return std::hash<UUID>{}(id); }
};
/// Transactions, oldest first.
using CanvasTransactions = PersistentTable<ProjectedTransaction, ProjectedTransactionKey>;

}  // namespace tarvo
