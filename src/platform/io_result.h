// SPDX-License-Identifier: MIT
// What an open, a lock or a wait below the board floor hands back: the value,
// or an IoError that says what went wrong and carries the errno of the call
// that failed, taken at the moment it failed. Nothing is left in errno for a
// caller to read later, when another call may have changed it.
#pragma once

#include <utility>
#include <variant>

namespace corvale::platform {

enum class IoStatus {
    not_found,   // the file or a directory on its path does not exist
    refused,     // a sharing violation, a lock held by another, too many files, a passing failure, ...
    not_a_file,  // a directory, a FIFO, a device: nothing a board file can be
    denied,      // a reason that waiting cannot mend: a permission, a link loop, a read-only file system, ...
    failed,      // a request that failed for another reason, or a timer that could not be had
};

struct IoError {
    IoStatus status = IoStatus::failed;
    int error = 0;  // the system's error number; 0 where no call reported one
};

// The value of a call that gives back nothing but its success.
struct Done {};

template <typename T>
class [[nodiscard]] IoResult {
public:
    IoResult(T value) : outcome_(std::in_place_index<0>, std::move(value)) {}
    IoResult(IoError error) : outcome_(std::in_place_index<1>, error) {}

    bool ok() const { return outcome_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    T& value() & { return std::get<0>(outcome_); }
    const T& value() const& { return std::get<0>(outcome_); }
    T&& value() && { return std::get<0>(std::move(outcome_)); }

    // The value, or fallback where there is none.
    T value_or(T fallback) && { return ok() ? std::get<0>(std::move(outcome_)) : std::move(fallback); }

    // Only when !ok().
    const IoError& error() const { return std::get<1>(outcome_); }

private:
    std::variant<T, IoError> outcome_;
};

}  // namespace corvale::platform
