/*
 * Turns the list of left-out folders into JSON text and back, tidying the paths and passing over
 * unusable items when reading.
 */
#include "store/LeftOutFolders.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace volmira {

std::vector<std::string> decodeLeftOutFolders(const std::optional<std::string>& text) {
  std::vector<std::string> folders;
  if (!text) return folders;
  const nlohmann::json value = nlohmann::json::parse(*text, nullptr, false);
  if (!value.is_array()) return folders;
  for (const nlohmann::json& item : value) {
    if (!item.is_string()) continue;
    std::string path = item.get<std::string>();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // "/data//" has become "/data" by now, while "/" keeps its slash and is refused here, so the
    // root is never left out.
    if (path.size() < 2 || path[0] != '/' || path.find('\0') != std::string::npos) continue;
    // Compared after the slashes are cut, so "/a/" and "/a" count as one.
    if (std::find(folders.begin(), folders.end(), path) == folders.end()) folders.push_back(std::move(path));
  }
  return folders;
}

std::string encodeLeftOutFolders(const std::vector<std::string>& folders) {
  nlohmann::json list = nlohmann::json::array();
  for (const std::string& folder : folders) list.push_back(folder);
  // Paths that are not UTF-8 are written with replacement characters rather than failing.
  return list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace volmira
