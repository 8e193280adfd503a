#pragma once
// The error of a file operation: the errno that caused it (0 when the cause is
// no system error, such as an item that changed meanwhile) and the description
// the user reads ("<name>: <reason>").
#include <optional>
#include <ostream>
#include <string>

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

}  // namespace volmira::platform
