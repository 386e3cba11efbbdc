// SPDX-License-Identifier: MIT
// The engine's one error form: a call that can fail gives a Result, which
// holds either its value or the Failure, what kind of thing went wrong and
// why in words. Failures travel up as values; only the Win32-shaped calls at
// the engine's edge turn them into result codes and the thread's last error.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

enum class FailureKind {
    BadFormat,      // the data is not what it should be (a damaged picture)
    Unsupported,    // valid, but not something the engine does
    NoMemory,
    CannotOpen,     // a file that cannot be opened or created
    CannotRead,
    CannotWrite,
    NoCompressor,   // the codec is not installed
    CannotCompress, // the encoder refused or failed
    BadSize,        // the picture's size is beyond what the codec takes
    BadParameter,   // a caller's mistake
};

struct Failure {
    FailureKind kind;
    std::string text;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Failure failure) : state_(std::move(failure)) {}

    explicit operator bool() const { return state_.index() == 0; }
    T &operator*() { return std::get<0>(state_); }
    const T &operator*() const { return std::get<0>(state_); }
    T *operator->() { return &std::get<0>(state_); }
    const T *operator->() const { return &std::get<0>(state_); }
    // Only for a result that holds no value.
    const Failure &failure() const { return std::get<1>(state_); }

private:
    std::variant<T, Failure> state_;
};

// A call that gives nothing but may fail.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : failure_(std::move(failure)) {}

    explicit operator bool() const { return !failure_; }
    const Failure &failure() const { return *failure_; }

private:
    std::optional<Failure> failure_;
};

using Done = Result<void>;
