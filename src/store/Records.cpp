/*
 * Adds up a snapshot's sizes, builds new operation records, and turns a record's kind into text
 * and back; the two kind functions must stay inverses, so a new kind needs a line in both.
 */
#include "store/Records.h"

#include <utility>

namespace volmira {

int64_t StorageSnapshot::total() const {
  // Wrapping addition: sizes come from a document anyone can edit, and an
  // overflowing sum must not be undefined behaviour.
  uint64_t sum = 0;
  // A path listed twice counts twice, and sizes of unlisted paths are left out.
  for (const std::string& path : categoryPaths) {
    auto found = sizes.find(path);
    if (found != sizes.end()) sum += static_cast<uint64_t>(found->second);
  }
  // Negative sizes survive the round trip: 10 and -3 give 7. A sum past INT64_MAX comes back
  // negative.
  return static_cast<int64_t>(sum);
}

OperationRecord OperationRecord::make(Kind kind, std::string original, std::string destination,
                                      std::optional<int64_t> bytes, std::optional<FileIdentity> destinationIdentity) {
  OperationRecord record;
  record.id = Uuid::random();
  record.kind = kind;
  record.original = std::move(original);
  record.destination = std::move(destination);
  record.date = now();
  record.bytes = bytes;
  record.destinationIdentity = destinationIdentity;
  return record;
}

const char* kindText(OperationRecord::Kind kind) {
  switch (kind) {
    case OperationRecord::Kind::move:
      return "move";
    case OperationRecord::Kind::trash:
      return "trash";
  }
  // Reached only by a value without a case above.
  return "move";
}

std::optional<OperationRecord::Kind> kindFromText(std::string_view text) {
  if (text == "move") return OperationRecord::Kind::move;
  if (text == "trash") return OperationRecord::Kind::trash;
  return std::nullopt;
}

}  // namespace volmira
