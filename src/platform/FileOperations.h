#pragma once
// Moves and copies that never overwrite anything.
#include <optional>
#include <string>

namespace volmira::platform {

// Moves `source` to `target`; fails if anything exists at `target` or either
// path passes through a symbolic link (see renameWithoutReplacing). Across file
// systems it copies to a hidden temporary name beside `target`, renames that
// into place without replacing, and only then removes the source. Returns an
// error description ("<name>: <reason>") on failure.
std::optional<std::string> moveItem(const std::string& source, const std::string& target);

// Copies `source` (a tree) to `target` without following symbolic links (links
// are copied as links), keeping modes, times and, where permitted, owners; fails
// if anything exists at `target`. The copy appears under `target` only once it
// is complete. FIFOs are recreated; device files and sockets fail the copy.
// Hard links inside the tree become separate files.
std::optional<std::string> copyItem(const std::string& source, const std::string& target);

// Renames on one file system, failing with EEXIST when anything exists at
// `target`. The folders holding `source` and `target` are opened without
// following links, so paths must not pass through one (ELOOP or ENOTDIR
// otherwise): a folder swapped for a link after the caller's checks cannot
// redirect the rename. Returns 0 or the errno (EXDEV across file systems).
int renameWithoutReplacing(const std::string& source, const std::string& target);

// True when something (even a broken symbolic link) exists at `path`.
bool itemExists(const std::string& path);
// True when `path` exists, following links (as the file manager's fileExists does).
bool fileExists(const std::string& path);

}  // namespace volmira::platform
