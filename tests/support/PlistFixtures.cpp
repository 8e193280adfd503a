/*
 * Turns libplist trees into binary bytes; the metadata builder hands its dictionary to the general
 * serialiser, which frees it, so no node is left for the caller to release.
 */
#include "PlistFixtures.h"

namespace volmira::testing {

std::string binaryPropertyList(plist_t root) {
  char* data = nullptr;
  uint32_t length = 0;
  plist_to_bin(root, &data, &length);
  // Copied by length, because a binary list can contain NUL bytes.
  std::string bytes(data, length);
  plist_to_bin_free(data);
  plist_free(root);
  return bytes;
}

std::string binaryContainerMetadata(const std::string& identifier) {
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "MCMMetadataVersion", plist_new_uint(6));
  plist_dict_set_item(dict, "MCMMetadataIdentifier", plist_new_string(identifier.c_str()));
  return binaryPropertyList(dict);
}

}  // namespace volmira::testing
