// The one way to fail below the run: a result that holds a value or the system's error
// number, taken at the call that failed, with the step and the file it failed on once
// the code that knows them has said so. The texts for the user are made above, in one place.
#pragma once

#include <cerrno>
#include <string>
#include <utility>
#include <variant>

namespace trevask {

// The errno value of the call that failed; `step` ("write", "read back", ...) and `path`
// say where, once known (Error{ENOSPC, "write", output}). A step is a literal: it names
// the work, never data.
struct Error {
    int code = 0;
    const char* step = "";
    std::string path{};

    // This error in `step` on `path`, unless an earlier caller has already placed it.
    Error at(const char* where, const std::string& file) const& {
        return *step != '\0' ? *this : Error{code, where, file};
    }
};

// The steps that the texts for the user tell apart.
namespace Step {
inline constexpr const char* Open = "open";
inline constexpr const char* Read = "read";
inline constexpr const char* Write = "write";
inline constexpr const char* ReadBack = "read back";
// Writing the first pass of a streamed output in the temporary folder (the path), as
// TMPDIR names it or /tmp for want of it.
inline constexpr const char* WriteInTmpdir = "write in TMPDIR";
inline constexpr const char* WriteInTmp = "write in /tmp";
}  // namespace Step

// The error of the call that has just failed: read errno here, before anything else can change it.
inline Error lastError() { return Error{errno != 0 ? errno : EIO}; }

// The system's text for an error, e.g. "No such file or directory".
std::string systemReason(Error error);

// A value, or the error that kept it from being made.
template <class T, class E = Error>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit on purpose
    Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit on purpose

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T& operator*() { return value(); }
    T* operator->() { return &value(); }
    const T& operator*() const { return value(); }
    const T* operator->() const { return &value(); }
    const E& error() const { return std::get<1>(state_); }

private:
    std::variant<T, E> state_;
};

// Success, or the error of the call that failed.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : error_(std::move(error)) {}  // NOLINT: implicit on purpose

    bool ok() const { return error_.code == 0; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return error_; }
    // The failure placed in `step` on `path` (Error::at); success stays success.
    Status at(const char* step, const std::string& path) const { return ok() ? *this : Status(error_.at(step, path)); }

private:
    Error error_{};
};

}  // namespace trevask
