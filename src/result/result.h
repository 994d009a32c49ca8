// One way to report a parse or I/O error: a Result holds either the value
// asked for or the Error that says why there is none. Errors carry a one-line
// message for the user and their kind; only app/ turns a kind into an exit
// code. Exceptions stay inside the parts that throw them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace bbsad {

struct Error {
    enum class Kind : uint8_t {
        failed,  // the work could not be done: a file, a device, a parse
        usage,   // what was asked for can never be done (as a bad command line)
    };
    std::string message;  // one line, naming what failed: "cannot write 'x.wav': ..."
    Kind kind = Kind::failed;
    size_t line = 0;  // a parse error's 1-based line in its input (0: none, or the whole input)
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Only when not ok().
    const Error& error() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

// Success with no value, or an Error.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace bbsad
