#pragma once
// Path text handling as the platform's file URLs do it.
#include <string>
#include <string_view>

namespace volmira::platform {

// A command-line path as a file URL's path: relative paths are taken against
// the current directory, trailing slashes are dropped; nothing else changes.
// Empty for a relative path when the current directory cannot be found.
std::string absolutePath(std::string_view path);

// The current directory's absolute path, also when it is longer than PATH_MAX;
// empty when it cannot be found (removed, or an ancestor cannot be listed).
std::string currentDirectory();

// Removes "." components, resolves ".." lexically and collapses repeated
// slashes; keeps a leading "/".
std::string standardizedPath(std::string_view path);

// Resolves every symbolic link of the existing part of `path`, then
// standardizes; components that do not exist are kept as they are.
std::string resolvingSymlinks(std::string_view path);

std::string_view lastPathComponent(std::string_view path);
std::string parentPath(std::string_view path);
std::string appendingComponent(std::string_view directory, std::string_view name);

// True when `path` equals `directory` or lies below it.
bool isSameOrInside(std::string_view path, std::string_view directory);
// True when `path` lies strictly below `directory` (prefix followed by "/").
bool isInside(std::string_view path, std::string_view directory);

}  // namespace volmira::platform
