#pragma once
// The preference value that lists the folders every scan leaves out.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace volmira {

// The whole paths in the stored text, in order, without repeats; nothing from
// text that is not a JSON array, and no item that is not a whole path.
std::vector<std::string> decodeLeftOutFolders(const std::optional<std::string>& text);
std::string encodeLeftOutFolders(const std::vector<std::string>& folders);

}  // namespace volmira
