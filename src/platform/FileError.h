#pragma once
// The one error type of platform, store and analysis, in the manner of a
// status object: `FileResult` (success, or the error) and `Result<T>` (the
// value, or the error) both answer ok() and neither converts to bool, so an
// `if` cannot read one of them the wrong way round.
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>

namespace volmira::platform {

// What failed: the errno that caused it (0 when the cause is no system error,
// such as an item that changed meanwhile), what kind of failure it is, which
// callers act on, and the description the user reads ("<name>: <reason>").
struct FileError {
  enum class Kind {
    system,         // `code` says what failed, or nothing does (0)
    refusedFolder,  // a folder on the way is a link the link rule does not follow (ELOOP)
    copyChanged,    // a copy changed while it was made, and stays where it is (kCopyChangedReason)
  };
  int code = 0;
  std::string text;
  Kind kind = Kind::system;

  bool operator==(const FileError&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const FileError& error) { return out << error.text; }
};

// What a file operation returns: success, or the error that stopped it.
class FileResult {
 public:
  FileResult() = default;
  FileResult(FileError error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  // The error; on success an empty one (code 0, no text).
  const FileError& error() const {
    static const FileError kNone;
    return error_ ? *error_ : kNone;
  }
  // The errno, 0 on success, where it becomes part of a record.
  int code() const { return error_ ? error_->code : 0; }

  bool operator==(const FileResult&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const FileResult& result) {
    return result.ok() ? out << "success" : out << result.error();
  }

 private:
  std::optional<FileError> error_;
};

// `code` with the system's description of it.
inline FileError systemError(int code) { return FileError{code, std::strerror(code)}; }
// For a step that yields 0 or an errno.
inline FileResult asResult(int code) { return code == 0 ? FileResult() : FileResult(systemError(code)); }

// What an operation that makes a value returns: the value, or the error that
// kept it from being made.
template <typename T>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(FileError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  // Only when ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  // Only when !ok().
  const FileError& error() const { return std::get<1>(state_); }
  // Success or the error, without the value.
  FileResult status() const { return ok() ? FileResult() : FileResult(error()); }

 private:
  std::variant<T, FileError> state_;
};

}  // namespace volmira::platform
