// The kernel's form of an attribute request, for the macOS calls that take one.
#pragma once
#if defined(__APPLE__)
#include <sys/attr.h>

#include <cstring>

#include "platform/AttributeBuffer.h"

namespace volmira::platform {

// `set` as the attrlist getattrlist, getattrlistat and getattrlistbulk read.
inline struct attrlist toAttrlist(const attr::AttributeSet& set) {
  struct attrlist list;
  std::memset(&list, 0, sizeof list);
  list.bitmapcount = ATTR_BIT_MAP_COUNT;
  list.commonattr = set.common;
  list.volattr = set.volume;
  list.dirattr = set.directory;
  list.fileattr = set.file;
  list.forkattr = set.extended;
  return list;
}

}  // namespace volmira::platform

#endif
