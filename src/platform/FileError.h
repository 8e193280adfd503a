#pragma once
// The error of a file operation: the errno that caused it (0 when the cause is
// no system error, such as an item that changed meanwhile) and the description
// the user reads ("<name>: <reason>").
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>

namespace volmira::platform {

struct FileError {
  int code = 0;
  std::string text;

  bool operator==(const FileError&) const = default;
  // Compared with, or written as, its description.
  friend bool operator==(const FileError& error, const std::string& description) { return error.text == description; }
  friend std::ostream& operator<<(std::ostream& out, const FileError& error) { return out << error.text; }
};

// What a file operation returns: nothing on success, else its error.
using FileResult = std::optional<FileError>;

// `code` with the system's description of it.
inline FileError systemError(int code) { return FileError{code, std::strerror(code)}; }
// For a step that yields 0 or an errno.
inline FileResult asResult(int code) { return code == 0 ? FileResult() : FileResult(systemError(code)); }
// The errno of `result`, 0 for success, where it becomes part of a record.
inline int errorCode(const FileResult& result) { return result ? result->code : 0; }

// What an operation that makes a value returns: the value, or the error that
// kept it from being made.
template <typename T>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(FileError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Only when ok().
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  // Only when !ok().
  const FileError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, FileError> state_;
};

}  // namespace volmira::platform
