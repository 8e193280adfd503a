#include "scan/sharing/MacCredit.h"

#include <algorithm>
#include <map>

namespace volmira::sharing {

using namespace platform::attr;

namespace {
bool mayBeHeldBySnapshot(int64_t birthSeconds, const MacVolume& volume) {
  // Without the lister nothing says no snapshot exists.
  if (!volume.snapshotsListed) return true;
  return volume.anySnapshot && (birthSeconds <= 0 || birthSeconds <= volume.newestSnapshot);
}
}  // namespace

bool needsPrivateSize(uint64_t extendedFlags, int64_t birthSeconds, const MacVolume& volume) {
  return (extendedFlags & (kMayShareBlocks | kSharesAllBlocks)) != 0 || mayBeHeldBySnapshot(birthSeconds, volume);
}

MacFile macFileFrom(const Record& record, const MacVolume& volume) {
  MacFile file;
  if (!record.hasStatus || record.error != 0) return file;
  if (!record.status.isRegular()) {
    file.facts = FileFacts::fullyFrees;
    return file;
  }
  if (!record.hasFlags) return file;
  const int64_t allocated = record.status.allocatedBytes();
  const bool sharing = (record.flags & (kMayShareBlocks | kSharesAllBlocks)) != 0;
  file.snapshotMayHold = mayBeHeldBySnapshot(record.status.birthSeconds, volume);
  if (!sharing && !file.snapshotMayHold) {
    // Nothing else refers to its blocks: all of them go.
    file.facts = FileFacts::fullyFrees;
    return file;
  }
  if (!record.hasPrivateSize) return file;
  const bool compressed = (record.returned.common & kCommonFlags) && (record.status.flags & kCompressed) != 0;
  if (record.privateSize <= 0 && compressed) {
    // APFS reports no private bytes for a file it compresses: only a file
    // that shares nothing, and that no snapshot can hold, keeps its size.
    if (!sharing && !file.snapshotMayHold) file.facts = FileFacts::fullyFrees;
    return file;  // otherwise not known
  }
  file.facts = FileFacts::read;
  file.privateBytes = std::clamp<int64_t>(record.privateSize, 0, allocated);
  // A full clone family can go with a folder where the volume counts its
  // members and no snapshot holds its blocks. The count's manual page does not
  // say whether the file itself is included: taken as not, one more member is
  // needed, which can only delay the credit, never give too much.
  if ((record.flags & kSharesAllBlocks) && record.hasCloneId && record.cloneId != 0 && record.hasCloneRefcount &&
      record.cloneRefcount > 0 && volume.tracksFullClones && !file.snapshotMayHold) {
    file.family = record.cloneId;
    file.familyMembers = record.cloneRefcount + 1;
    file.familyBytes = allocated - file.privateBytes;
  }
  return file;
}

std::vector<SweepFamily> macFamilies(const std::vector<MacFile>& macFiles, const std::vector<uint32_t>& fileIndex) {
  std::map<uint64_t, SweepFamily> byId;
  std::map<uint64_t, uint32_t> needed;
  for (size_t i = 0; i < macFiles.size(); ++i) {
    const MacFile& file = macFiles[i];
    if (file.family == 0) continue;
    SweepFamily& family = byId[file.family];
    // The blocks all members share: no more than the smallest member's shared part.
    family.bytes = family.files.empty() ? file.familyBytes : std::min(family.bytes, file.familyBytes);
    family.files.push_back(fileIndex[i]);
    needed[file.family] = std::max(needed[file.family], file.familyMembers);
  }
  std::vector<SweepFamily> families;
  for (auto& [id, family] : byId)
    if (family.files.size() >= needed[id]) families.push_back(std::move(family));
  return families;
}

}  // namespace volmira::sharing
