// The sharing check's calls on macOS: one getattrlistat per file and one
// getattrlist per volume; what they return is decoded and judged in plain C++
// (AttributeBuffer, scan/sharing/MacCredit).
#if defined(__APPLE__)
#include <sys/attr.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/AttrListMac.h"
#include "platform/AttributeBuffer.h"
#include "platform/SharingFacts.h"

#ifndef ATTR_CMNEXT_CLONE_REFCNT
#define ATTR_CMNEXT_CLONE_REFCNT 0x00001000
#endif
#ifndef VOL_CAP_FMT_CLONE_MAPPING
#define VOL_CAP_FMT_CLONE_MAPPING 0x04000000
#endif
static_assert(volmira::platform::attr::kExtendedCloneRefcount == ATTR_CMNEXT_CLONE_REFCNT);
static_assert(volmira::platform::attr::kCloneMapping == VOL_CAP_FMT_CLONE_MAPPING);

namespace volmira::platform {

bool readSharingRecord(int dirfd, const char* name, attr::Record& out) {
  const attr::AttributeSet request = attr::sharingRequest();
  struct attrlist list = toAttrlist(request);
  alignas(8) char buffer[1400];  // a name of NAME_MAX UTF-8 characters fits
  if (getattrlistat(dirfd, name, &list, buffer, sizeof buffer, FSOPT_NOFOLLOW | FSOPT_ATTR_CMN_EXTENDED) != 0)
    return false;
  return attr::decodeRecord(buffer, sizeof buffer, request, out);
}

bool volumeTracksFullClones(const std::string& path) {
  struct attrlist list = toAttrlist(attr::capabilitiesRequest());
  alignas(8) char buffer[64];
  if (getattrlist(path.c_str(), &list, buffer, sizeof buffer, 0) != 0) return false;
  return attr::tracksFullClones(buffer, sizeof buffer);
}

bool sharesTheApfsWay(const std::string& path) {
  struct statfs info;
  return statfs(path.c_str(), &info) == 0 && std::strcmp(info.f_fstypename, "apfs") == 0;
}

}  // namespace volmira::platform
#endif
