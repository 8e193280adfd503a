#include "GrowingState.h"

#include <string>

namespace volmira::testing {

namespace {

Uuid fixedUuid(size_t value) {
  Uuid id;
  for (size_t i = 0; i < 8; ++i) id.bytes[15 - i] = static_cast<uint8_t>(value >> (8 * i));
  id.bytes[6] = 0x40;  // version 4
  id.bytes[8] = 0x80;  // variant
  return id;
}

}  // namespace

SavedState growingState(size_t step) {
  SavedState state;
  const std::string padding(180, 'p');
  for (size_t i = 0; i < step; ++i) {
    OperationRecord record;
    record.id = fixedUuid(i + 1);
    record.kind = i % 2 ? OperationRecord::Kind::trash : OperationRecord::Kind::move;
    record.original = "/home/user/Library/Caches/item-" + std::to_string(i) + "-" + padding;
    record.destination = "/home/user/.local/share/Trash/files/item-" + std::to_string(i) + "-" + padding;
    record.date = 700000000.0 + static_cast<double>(i) * 0.125;
    record.bytes = static_cast<int64_t>(i) * 4096;
    record.destinationIdentity = FileIdentity{2049, 1000 + i, 1700000000 + static_cast<int64_t>(i), 5};
    state.operations.push_back(std::move(record));
  }
  state.growthAlerts.emplace();
  state.cleanupReports.emplace();
  return state;
}

std::optional<size_t> growingStep(const SavedState& state) {
  const size_t step = state.operations.size();
  if (state == growingState(step)) return step;
  return std::nullopt;
}

}  // namespace volmira::testing
