#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace tarvo {

/// A value whose copies share one allocation until one of them is edited.
///
/// Copies may live on different threads; one copy belongs to one thread at a time. One that was default-made
/// reads as a default `T` and allocates nothing until it is edited.
template <class T>
class CopyOnWrite {
  public:
    using value_type = T;

    CopyOnWrite() = default;
    CopyOnWrite(T value) : box_(new Box{{1}, std::move(value)}) {}
    CopyOnWrite(const CopyOnWrite& other) noexcept : box_(other.box_) {
        if (box_ != nullptr) box_->owners.fetch_add(1, std::memory_order_relaxed);
    }
    CopyOnWrite(CopyOnWrite&& other) noexcept : box_(std::exchange(other.box_, nullptr)) {}
    CopyOnWrite& operator=(CopyOnWrite other) noexcept {
        std::swap(box_, other.box_);
        return *this;
    }
    ~CopyOnWrite() {
        if (box_ != nullptr && box_->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) delete box_;
    }

    const T& operator*() const { return box_ != nullptr ? box_->value : defaultValue(); }
    const T* operator->() const { return &**this; }

    /// The value to change; copied first when it is shared. The reference holds until the next copy is made.
    T& edit() {
        if (box_ == nullptr) {
            box_ = new Box{{1}, T{}};
        } else if (box_->owners.load(std::memory_order_acquire) != 1) {
            *this = CopyOnWrite(box_->value);
        }
        return box_->value;
    }

    bool operator==(const CopyOnWrite& other) const { return box_ == other.box_ || **this == *other; }

  private:
    struct Box {
        std::atomic<std::uint32_t> owners;
        T value;
    };

    static const T& defaultValue() {
        static const T value{};
        return value;
    }

    Box* box_ = nullptr;
};

}  // namespace tarvo
