// Any journal reads without a crash, means the same whether its bytes arrive
// whole or in pieces (as a long journal is read), and yields only record texts
// that a save keeps exactly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "store/JournalReader.h"
#include "store/StateCodec.h"

namespace {

void fail(const char* why) {
  std::fprintf(stderr, "%s\n", why);
  std::abort();
}

bool sameTrashing(const volmira::JournalContents::Trashing& a, const volmira::JournalContents::Trashing& b) {
  return a.original == b.original && a.bytes == b.bytes && a.since == b.since && a.info == b.info && a.text == b.text;
}

bool sameContents(const volmira::JournalContents& a, const volmira::JournalContents& b) {
  if (a.records.size() != b.records.size() || a.staging != b.staging || a.trashing.size() != b.trashing.size() ||
      a.moving.size() != b.moving.size() || a.restoring != b.restoring)
    return false;
  for (size_t i = 0; i < a.records.size(); ++i) {
    const auto& x = a.records[i];
    const auto& y = b.records[i];
    if (x.record != y.record || x.metadata.has_value() != y.metadata.has_value() ||
        (x.metadata && !sameTrashing(*x.metadata, *y.metadata)))
      return false;
  }
  for (size_t i = 0; i < a.trashing.size(); ++i)
    if (!sameTrashing(a.trashing[i], b.trashing[i])) return false;
  for (size_t i = 0; i < a.moving.size(); ++i)
    if (a.moving[i] != b.moving[i]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The length chooses the piece size, so that the seeds stay plain journals.
  const size_t piece = 1 + size % 61;
  const std::string_view journal(reinterpret_cast<const char*>(data), size);
  const volmira::JournalContents whole = volmira::readJournal(journal);
  volmira::JournalReader reader;
  for (size_t at = 0; at < journal.size(); at += piece) reader.feed(journal.substr(at, piece));
  if (!sameContents(whole, reader.finish())) fail("the journal read in pieces differs from the journal read whole");
  for (const auto& entry : whole.records)
    if (!volmira::storableText(entry.record.original) || !volmira::storableText(entry.record.destination))
      fail("a record with text that a save would change");
  return 0;
}
