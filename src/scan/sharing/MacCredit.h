#pragma once
// What a file on an APFS volume frees, from the attributes the system reports for it:
// the decision in plain C++, so that it is checked on any machine from
// hand-laid attribute buffers. The private size is what deleting the file
// frees at once; a full clone family goes with a folder only once every
// member is met inside it, and only where the volume tracks full clones.
#include <cstdint>
#include <vector>

#include "platform/AttributeBuffer.h"
#include "scan/sharing/SharingSweep.h"

namespace volmira::sharing {

// The volume's facts, asked once per volume.
struct MacVolume {
  bool tracksFullClones = false;  // VOL_CAP_FMT_CLONE_MAPPING, valid and set
  bool snapshotsListed = false;   // the snapshot lister could be asked
  bool anySnapshot = false;
  int64_t newestSnapshot = 0;  // Unix seconds
};

// What one file's record says it frees.
struct MacFile {
  FileFacts facts = FileFacts::unknown;
  int64_t privateBytes = 0;      // proven: freed at once (FileFacts::read)
  bool snapshotMayHold = false;  // born before the newest local snapshot (or snapshots unknown)
  uint64_t family = 0;           // a full clone family the folder may free whole (0: none)
  uint32_t familyMembers = 0;    // how many members must be met for that
  int64_t familyBytes = 0;       // what the family frees once all are met
};

// Whether the sharing check must ask for the private size of a file with
// these extended flags: it may share blocks, or a local snapshot may hold them.
bool needsPrivateSize(uint64_t extendedFlags, int64_t birthSeconds, const MacVolume& volume);

// The decision for one file's decoded record (see sharingRequest()).
MacFile macFileFrom(const platform::attr::Record& record, const MacVolume& volume);

// The files of `members` (indices into `files`) that belong to full clone
// families, grouped; a family whose members met in the scan reach its count
// becomes one credit of its bytes.
std::vector<SweepFamily> macFamilies(const std::vector<MacFile>& macFiles, const std::vector<uint32_t>& fileIndex);

}  // namespace volmira::sharing
