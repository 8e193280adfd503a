/*
 * Stores each tree entry in one block of memory: a header with the reference count, the
 * modification second, a path index and a 64-bit word of flags and packed numbers, then the
 * optional fields, child handles and texts. buildNode chooses the smallest form that gives every
 * value back exactly, and the readers test the flags to find each value again. A node is either
 * made complete by make, or made as a skeleton whose slots are filled before seal sets its count,
 * size and date. Sizes that fit neither place go to one locked table shared by all nodes, and
 * releaseNode clears their entries.
 */
#include "scan/EntryStorage.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/ThreadSafety.h"

namespace volmira {
namespace detail {

namespace {

// Texts start at any byte offset, so the length is copied out rather than read through a pointer
// that might be misaligned.
uint32_t readLength(const char* at) {
  uint32_t length;
  std::memcpy(&length, at, sizeof length);
  return length;
}

// File names are short: their length takes one byte unless it is 255 or more.
size_t shortTextSize(std::string_view text) { return (text.size() < 255 ? 1 : 5) + text.size(); }

char* writeShortText(char* at, std::string_view text) {
  // Must agree with shortTextSize, which reserved the room: 254 characters take 255 bytes, while
  // 255 characters take 260, a 0xFF mark and a 4-byte length coming first.
  if (text.size() < 255) {
    *at = static_cast<char>(text.size());
    std::memcpy(at + 1, text.data(), text.size());
    return at + 1 + text.size();
  }
  *at = static_cast<char>(0xFF);
  uint32_t length = static_cast<uint32_t>(text.size());
  std::memcpy(at + 1, &length, sizeof length);
  std::memcpy(at + 5, text.data(), text.size());
  return at + 5 + text.size();
}

std::string_view readShortText(const char* at, const char** end) {
  // Read as unsigned, since plain char may be signed and a length of 200 would turn negative.
  const auto first = static_cast<unsigned char>(*at);
  size_t length = first;
  const char* text = at + 1;
  if (first == 0xFF) {
    uint32_t wide;
    std::memcpy(&wide, at + 1, sizeof wide);
    length = wide;
    text = at + 5;
  }
  // For a file with a display name, this is where that name begins.
  if (end) *end = text + length;
  return {text, length};
}

// Unlike a leaf, this text always has a 4-byte length before it; buildNode counts those 4 bytes in
// the size and displayName() skips them.
char* writeText(char* at, std::string_view text) {
  uint32_t length = static_cast<uint32_t>(text.size());
  std::memcpy(at, &length, sizeof length);
  std::memcpy(at + sizeof length, text.data(), text.size());
  return at + sizeof length + text.size();
}

constexpr int64_t kNanosecondsPerSecond = 1000000000;
constexpr uint64_t kBlockMask = (uint64_t(1) << kBlockBits) - 1;
constexpr uint64_t kDirectoryBlockMask = (uint64_t(1) << kDirectoryBlockBits) - 1;
// 9 × 10^9 seconds make 9 × 10^18 nanoseconds, and the 64-bit maximum is about 9.22 × 10^18, which
// leaves room to add the part below one second.
constexpr int64_t kBirthSecondsLimit = 9000000000;  // keeps seconds × 10^9 inside 64 bits

// Sizes in 512-byte blocks, when the word can hold them.
bool packedBlocks(int64_t bytes, bool directory, uint64_t& blocks) {
  // 4096 bytes become 8 blocks; 1000 bytes or a negative size are refused, because blocks could
  // not give them back exactly.
  if (bytes < 0 || bytes % 512 != 0) return false;
  blocks = static_cast<uint64_t>(bytes / 512);
  return blocks <= (directory ? kDirectoryBlockMask : kBlockMask);
}

// Directory sizes sealed beyond what the word holds (2^60 bytes and more):
// never met on a real volume, kept here so that no size is ever cut.
// Never destroyed, so that nodes outliving static destruction still find it.
struct AsideSizes {
  // Nodes of unrelated trees share the table, so even a lookup takes the lock: an insertion by
  // another thread may rearrange the map.
  Mutex lock;
  std::unordered_map<const EntryNode*, int64_t> sizes GUARDED_BY(lock);
};
AsideSizes& aside() {
  static AsideSizes* table = new AsideSizes;
  return *table;
}

void setAside(const EntryNode* node, int64_t bytes) {
  AsideSizes& table = aside();
  MutexLock guard(table.lock);
  table.sizes[node] = bytes;
}
void dropAside(const EntryNode* node) {
  AsideSizes& table = aside();
  MutexLock guard(table.lock);
  table.sizes.erase(node);
}
// The difference is kept as a signed number of kInodeDeltaBits bits, so it runs from minus this
// limit to one below it.
constexpr int64_t kInodeDeltaLimit = int64_t(1) << (kInodeDeltaBits - 1);

// Compares bit patterns rather than values, because a packed date must come back exactly as it was
// given.
bool sameDate(Date a, Date b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// `date` as Unix seconds when it is a whole second from 1970 to 2106.
bool compactSeconds(Date date, uint32_t& seconds) {
  const double unix = unixSecondsFromDate(date);
  // Written as a negated range so that a NaN, which fails every comparison, is refused too. 1.5 is
  // refused by the floor test, and 4294967295 is the last second that fits.
  if (!(unix >= 0 && unix < 4294967296.0) || unix != std::floor(unix)) return false;
  seconds = static_cast<uint32_t>(unix);
  // Converts back and compares, so a date that the round trip would alter is stored wide instead.
  return sameDate(dateFromUnixSeconds(seconds), date);
}

// The header's identity: the inode as a difference from the folder's
// (`base`, the same device), and the birth time as nanoseconds from the
// second of `seconds` (none when the file system keeps no birth time).
struct Birth {
  // The kind is itself the flag bit: buildNode puts it into the word unchanged.
  uint64_t kind = 0;  // 0 (none), kBirth or kLongBirth
  int64_t value = 0;
};

// Returns false when the identity does not fit the header; buildNode then stores all of it in the
// wide fields.
bool compactIdentity(const std::optional<FileIdentity>& identity, const PathText* base, uint32_t modifiedSeconds,
                     bool directory, int64_t& delta, Birth& birth) {
  delta = 0;
  birth = {};
  if (!identity) return true;
  // The readers take the device from the path, so an identity on another device, or one without a
  // path, cannot be packed.
  if (!base || identity->device != base->device) return false;
  const uint64_t inode = identity->inode;
  // Inodes are unsigned, so the smaller is always subtracted from the larger: with base 1000,
  // inode 1005 gives 5 and inode 990 gives -10.
  if (inode >= base->inode) {
    if (inode - base->inode >= uint64_t(kInodeDeltaLimit)) return false;
    delta = static_cast<int64_t>(inode - base->inode);
  } else {
    if (base->inode - inode > uint64_t(kInodeDeltaLimit)) return false;
    delta = -static_cast<int64_t>(base->inode - inode);
  }
  // A directory's word holds its size where a file's holds the difference.
  if (directory && delta != 0) return false;
  // Zero seconds and zero nanoseconds mean no birth time: kind stays 0 and identity() returns the
  // zeros again.
  if (identity->birthSeconds != 0 || identity->birthNanoseconds != 0) {
    // identity() always returns nanoseconds from 0 to 999999999, so any other split would not come
    // back as given.
    if (identity->birthNanoseconds < 0 || identity->birthNanoseconds >= kNanosecondsPerSecond) return false;
    if (identity->birthSeconds > kBirthSecondsLimit || identity->birthSeconds < -kBirthSecondsLimit) return false;
    // Both within the limit: the difference cannot overflow, and only a few seconds of it fit 4 bytes.
    const int64_t seconds = identity->birthSeconds - int64_t(modifiedSeconds);
    const int64_t offset = seconds * kNanosecondsPerSecond + identity->birthNanoseconds;
    // With modification second 1000, a birth at 999.5 s gives -500000000 and fits 4 bytes. A birth
    // at 1002.5 s gives 2500000000, above INT32_MAX, and is kept as 8 bytes counted from 1970.
    if (seconds >= -3 && seconds <= 3 && offset >= INT32_MIN && offset <= INT32_MAX)
      birth = {kBirth, offset};
    else
      birth = {kLongBirth, identity->birthSeconds * kNanosecondsPerSecond + identity->birthNanoseconds};
  }
  return true;
}

}  // namespace

Date EntryNode::itemModified() const {
  // A wide node has 0 in modifiedSeconds, so the flag must be tested first.
  if (has(kWide)) return wide().itemModified;
  return dateFromUnixSeconds(modifiedSeconds);
}

Date EntryNode::modified() const {
  // The date is stored separately only for directories and where it differs from the item's own;
  // it is then the first field of the body, where seal() writes it too.
  if (!has(kSeparateModified)) return itemModified();
  Date date;
  std::memcpy(&date, body(), sizeof date);
  return date;
}

int32_t EntryNode::device() const {
  if (has(kWide)) return wide().device;
  const PathText* base = path;
  return base ? base->device : 0;
}

uint64_t EntryNode::inode() const {
  if (has(kWide)) return wide().inode;
  const uint64_t bits = word;
  // A directory's inode is its path's own: its word holds its size there.
  int64_t delta = 0;
  // The left shift drops the birth nanoseconds above the difference; the arithmetic right shift
  // then drops the lower fields and extends the sign.
  if (has(kDense))
    delta = static_cast<int64_t>(bits << (64 - kDenseBirthShift)) >> (64 - kDenseDeltaBits);
  else if (!has(kDirectory))
    delta = static_cast<int64_t>(bits) >> (kFlagBits + kBlockBits);
  const PathText* base = path;
  // Unsigned addition wraps, so a negative difference works: base 1000 and -10 give 990.
  return (base ? base->inode : 0) + static_cast<uint64_t>(delta);
}

std::optional<FileIdentity> EntryNode::identity() const {
  if (!has(kHasIdentity)) return std::nullopt;
  if (has(kWide)) {
    const WideFields w = wide();
    return FileIdentity{w.device, w.inode, w.birthSeconds, w.birthNanoseconds};
  }
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  if (has(kDense)) {
    // The dense form is chosen only when birth and modification fall in the same second, so only
    // the nanoseconds need storing.
    seconds = modifiedSeconds;
    nanoseconds = static_cast<int64_t>(uint64_t(word) >> kDenseBirthShift);
  } else if (has(kBirth) || has(kLongBirth)) {
    int64_t base = 0;
    int64_t offset;
    // The short form counts from the modification second, the long one from 1970, hence the base
    // of 0.
    if (has(kBirth)) {
      int32_t near;
      std::memcpy(&near, body() + birthOffset(), sizeof near);
      offset = near;
      base = modifiedSeconds;
    } else {
      std::memcpy(&offset, body() + birthOffset(), sizeof offset);
    }
    seconds = base + offset / kNanosecondsPerSecond;
    nanoseconds = offset % kNanosecondsPerSecond;
    // Division rounds toward zero: -500000000 from second 1000 first gives 1000 s and -500000000
    // ns, which this step turns into 999 s and 500000000 ns.
    if (nanoseconds < 0) {
      nanoseconds += kNanosecondsPerSecond;
      seconds -= 1;
    }
  }
  return FileIdentity{device(), inode(), seconds, nanoseconds};
}

std::string_view EntryNode::leaf() const {
  // A directory stores no leaf; its name comes from its path.
  if (has(kDirectory)) return {};
  const char* at = tail();
  return readShortText(at, nullptr);
}

std::string_view EntryNode::displayName() const {
  if (!has(kHasDisplayName)) return {};
  const char* at = tail();
  // In a file the leaf comes first, so it is read only to step past it.
  if (!has(kDirectory)) readShortText(at, &at);
  return {at + sizeof(uint32_t), readLength(at)};
}

namespace {

// Allocates and fills a node; `placeChildren` constructs the child handles in place.
template <typename PlaceChildren>
Entry buildNode(const NodeShape& shape, size_t childCount, PlaceChildren placeChildren) {
  uint32_t seconds = 0;
  uint64_t word = 0;
  int64_t delta = 0;
  Birth birth;
  const bool compactTime = compactSeconds(shape.itemModified, seconds);
  const bool wide =
      !compactTime || !compactIdentity(shape.identity, shape.path, seconds, shape.directory, delta, birth);
  // compactIdentity may have set the difference before it gave up. The wide fields hold the full
  // identity, so nothing of that attempt may reach the word.
  if (wide) {
    delta = 0;
    birth = {};
  }
  // A directory gets this date and a child list even when it could do without, since seal() fills
  // both in later without testing for them.
  const bool separateModified = shape.directory || !sameDate(shape.modified, shape.itemModified);
  const bool childList = shape.directory || childCount > 0;
  const bool dataless = shape.datalessLength.has_value();
  uint64_t blocks = 0;
  const bool wideBytes = !packedBlocks(shape.bytes, shape.directory, blocks);
  if (separateModified) word |= kSeparateModified;
  if (childList) word |= kChildList;
  if (wide) word |= kWide;
  if (shape.directory) word |= kDirectory;
  if (shape.unreadable) word |= kUnreadable;
  if (shape.identity) word |= kHasIdentity;
  if (shape.hasDisplayName) word |= kHasDisplayName;
  if (shape.purgeable) word |= kPurgeable;
  if (dataless) word |= kDataless;
  constexpr int64_t kDenseDeltaLimit = int64_t(1) << (kDenseDeltaBits - 1);
  // The dense form puts the birth nanoseconds into the word and so saves the birth field. It needs
  // a file whose birth lies in its modification second, with block count and inode difference both
  // small enough for the narrower fields.
  const bool dense = !shape.directory && !wide && !wideBytes && birth.kind == kBirth && birth.value >= 0 &&
                     birth.value < kNanosecondsPerSecond && blocks < (uint64_t(1) << kDenseBlockBits) &&
                     delta >= -kDenseDeltaLimit && delta < kDenseDeltaLimit;
  if (dense) {
    // A negative difference has all its high bits set; the mask cuts it to its field so that it
    // does not overwrite the birth nanoseconds.
    word |= kDense | blocks << kFlagBits |
            (static_cast<uint64_t>(delta) & ((uint64_t(1) << kDenseDeltaBits) - 1)) << (kFlagBits + kDenseBlockBits) |
            static_cast<uint64_t>(birth.value) << kDenseBirthShift;
    // Clears the kind so that no birth field is written to the body below.
    birth = {};
  } else {
    // Here the difference is the topmost field, so its surplus sign bits fall off in the shift.
    // For a directory it is 0, which leaves those bits free for a larger block count.
    word |= birth.kind | static_cast<uint64_t>(delta) << (kFlagBits + kBlockBits);
    if (wideBytes)
      word |= kWideBytes;
    else
      word |= blocks << kFlagBits;
  }

  // The layout follows from the flags, so a temporary header with only its word set yields the
  // offsets before any memory exists.
  EntryNode header;
  header.word = word;
  const size_t childAt = header.bodyOffset() + header.childOffset();
  // The sum must match what is written below, byte for byte: fixed fields, child slots, then the
  // leaf and the display name.
  size_t size = childAt + childCount * sizeof(Entry);
  if (!shape.directory) size += shortTextSize(shape.leaf);
  if (shape.hasDisplayName) size += sizeof(uint32_t) + shape.displayName.size();
  uint16_t pathIndex = 0;
  void* memory = allocateNodeMemory(size, childList ? 8 : 4, shape.path, pathIndex);
  auto* node = new (memory) EntryNode;
  // This one reference belongs to the handle returned at the end.
  node->refs.store(1, std::memory_order_relaxed);
  // The word goes in before the body is touched, because the offsets used from here on depend on
  // its flags.
  node->word = word;
  node->modifiedSeconds = wide ? 0 : seconds;
  node->path.index = pathIndex;
  char* body = node->body();
  if (separateModified) std::memcpy(body, &shape.modified, sizeof(Date));
  if (wideBytes) std::memcpy(body + node->bytesOffset(), &shape.bytes, sizeof(int64_t));
  if (wide) {
    // Without an identity the wide fields hold zeros, but kHasIdentity is unset and identity()
    // still returns nothing.
    const FileIdentity identity = shape.identity.value_or(FileIdentity{});
    const WideFields fields{shape.itemModified, identity.birthSeconds, identity.birthNanoseconds,
                            identity.inode,     identity.device,       0};
    std::memcpy(body + node->wideOffset(), &fields, sizeof fields);
  }
  if (dataless) std::memcpy(body + node->datalessOffset(), &*shape.datalessLength, sizeof(int64_t));
  if (birth.kind == kBirth) {
    const int32_t offset = static_cast<int32_t>(birth.value);
    std::memcpy(body + node->birthOffset(), &offset, sizeof offset);
  } else if (birth.kind == kLongBirth) {
    std::memcpy(body + node->birthOffset(), &birth.value, sizeof birth.value);
  }
  if (childList) {
    const uint32_t count = static_cast<uint32_t>(childCount);
    std::memcpy(body + node->countOffset(), &count, sizeof count);
    // Clears the gap between the 4-byte count and the first child slot.
    std::memset(body + node->countOffset() + 4, 0, childAt - node->bodyOffset() - node->countOffset() - 4);
  }
  Entry* slots = node->children();
  placeChildren(slots);
  char* at = reinterpret_cast<char*>(slots + childCount);
  if (!shape.directory) at = writeShortText(at, shape.leaf);
  if (shape.hasDisplayName) writeText(at, shape.displayName);
  return EntryFactory::adopt(node);
}

}  // namespace

// Moves the handles into the node, so the children's counts do not change and the caller's array
// is left with empty handles.
Entry EntryFactory::make(const NodeShape& shape, Entry* children, size_t childCount) {
  return buildNode(shape, childCount, [&](Entry* slots) {
    for (size_t i = 0; i < childCount; ++i) new (&slots[i]) Entry(std::move(children[i]));
  });
}

// Returns a node with raw, unfilled slots. The shape must be a directory or the capacity above 0,
// since setChildCount writes the count field without checking that there is one.
EntryNode* EntryFactory::skeleton(const NodeShape& shape, size_t capacity) {
  Entry entry = buildNode(shape, capacity, [](Entry*) {});
  EntryNode* node = take(entry);
  // buildNode recorded the capacity as the count; at 0, releasing the node early does not read
  // slots that hold no handle yet.
  setChildCount(node, 0);
  return node;
}

void EntryFactory::setChildCount(EntryNode* node, uint32_t count) {
  std::memcpy(node->body() + node->countOffset(), &count, sizeof count);
}

namespace {
// Sets the size of a node nobody else holds yet; allocates only for a size
// that fits neither its bytes nor its word.
void setBytes(EntryNode* node, int64_t bytes) {
  // The form of a node is fixed when it is built, so a size field in the body is used even for a
  // size that would now fit the word.
  if (node->has(kWideBytes)) {
    std::memcpy(node->body() + node->bytesOffset(), &bytes, sizeof bytes);
    return;
  }
  const bool directory = node->has(kDirectory);
  // The width of the block count depends on the form: in a file the bits above it belong to the
  // inode difference and, when dense, to the birth time.
  const uint64_t fileMask = node->has(kDense) ? (uint64_t(1) << kDenseBlockBits) - 1 : kBlockMask;
  const uint64_t mask = (directory ? kDirectoryBlockMask : fileMask) << kFlagBits;
  // Old size and aside flag are cleared together, and the table entry goes with them, so flag and
  // entry exist only as a pair.
  uint64_t word = uint64_t(node->word) & ~mask & ~uint64_t(kSizeAside);
  if (node->has(kSizeAside)) dropAside(node);
  // 4096 bytes go into the word as 8 blocks; 1000 bytes on a node built without a size field go to
  // the table.
  if (bytes >= 0 && bytes % 512 == 0 && uint64_t(bytes / 512) <= mask >> kFlagBits) {
    word |= uint64_t(bytes / 512) << kFlagBits;
  } else {
    setAside(node, bytes);
    word |= kSizeAside;
  }
  node->word = word;
}
}  // namespace

int64_t EntryNode::wideBytes() const {
  // The flag is set only on nodes without a size field in the body, so it has to be tested before
  // that field is read.
  if (has(kSizeAside)) return sizeAside(this);
  int64_t value;
  std::memcpy(&value, body() + bytesOffset(), sizeof value);
  return value;
}

int64_t EntryNode::sizeAside(const EntryNode* node) {
  AsideSizes& table = aside();
  MutexLock guard(table.lock);
  // at() throws when there is no entry; the kSizeAside flag guarantees one.
  return table.sizes.at(node);
}

// Directories always carry `modified` and a child list.
void EntryFactory::seal(EntryNode* node, uint32_t childCount, int64_t bytes, Date modified) {
  // Completes a skeleton: the first childCount slots must hold handles by now, and no other thread
  // may be reading the node, as these are plain writes.
  setChildCount(node, childCount);
  setBytes(node, bytes);
  std::memcpy(node->body(), &modified, sizeof(Date));
}

void EntryFactory::clearBytes(EntryNode* node) { setBytes(node, 0); }

Entry EntryFactory::retained(EntryNode* node) {
  // Adds a reference of its own, so the caller keeps the one it has; null gives an empty handle.
  if (node) node->refs.fetch_add(1, std::memory_order_relaxed);
  return Entry(node);
}

void releaseNode(EntryNode* node) {
  // Acquire and release order make what other threads did with the node visible to the one that
  // frees it.
  if (!node || node->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Iterative, so that very deep trees never exhaust the stack.
  std::vector<EntryNode*> dying;
  EntryNode* next = node;
  for (;;) {
    const uint32_t count = next->childCount();
    Entry* slots = next->children();
    for (uint32_t i = 0; i < count; ++i) {
      EntryNode* child = EntryFactory::node(slots[i]);
      // Children are counted down here rather than by their destructors, which would call
      // releaseNode again for each level. Only nodes that reached zero are queued; a child still
      // held elsewhere lives on.
      if (child && child->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) dying.push_back(child);
      new (&slots[i]) Entry();  // forget the handle without running its destructor logic twice
    }
    releasePathEntry(next, next->path.index);
    // Must come before the memory is freed: another thread could get the same address for a new
    // node, and its table entry would be erased instead.
    if (next->has(kSizeAside)) dropAside(next);
    next->~EntryNode();
    freeNodeMemory(next);
    if (dying.empty()) return;
    next = dying.back();
    dying.pop_back();
  }
}

}  // namespace detail
}  // namespace volmira
