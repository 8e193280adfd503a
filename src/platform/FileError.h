#pragma once
// The error of a file operation: the errno that caused it (0 when the cause is
// no system error, such as an item that changed meanwhile) and the description
// the user reads ("<name>: <reason>").
#include <optional>
#include <string>

namespace volmira::platform {

struct FileError {
  int code = 0;
  std::string text;

  bool operator==(const FileError&) const = default;
  // Callers that only pass the description on (the Trash's restore) keep reading it as text.
  operator const std::string&() const { return text; }
};

// What a file operation returns: nothing on success, else its error.
using FileResult = std::optional<FileError>;

}  // namespace volmira::platform
