// Any journal file reads without a crash, and what it yields can be trusted as
// far as a restart relies on it: record texts a save keeps exactly, and the
// same file read twice gives the same contents.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "store/OperationJournal.h"
#include "store/StateCodec.h"

namespace {

void fail(const char* why) {
  std::fprintf(stderr, "%s\n", why);
  std::abort();
}

// One folder per process, removed at exit (plain storage: it must outlive
// every destructor that runs before the exit handler).
char folderPath[] = "/tmp/volmira-journal-fuzz-XXXXXX";
char journalPath[sizeof folderPath + 64];

const char* journal() {
  static const bool made = [] {
    if (!mkdtemp(folderPath)) fail("no temporary folder");
    std::snprintf(journalPath, sizeof journalPath, "%s/%s", folderPath, volmira::kJournalFileName);
    std::atexit([] {
      unlink(journalPath);
      rmdir(folderPath);
    });
    return true;
  }();
  (void)made;
  return journalPath;
}

bool sameContents(const volmira::OperationJournal::Contents& a, const volmira::OperationJournal::Contents& b) {
  if (a.records.size() != b.records.size() || a.staging != b.staging || a.trashing.size() != b.trashing.size())
    return false;
  for (size_t i = 0; i < a.records.size(); ++i)
    if (a.records[i].id != b.records[i].id || a.records[i].original != b.records[i].original) return false;
  for (size_t i = 0; i < a.trashing.size(); ++i)
    if (a.trashing[i].original != b.trashing[i].original || a.trashing[i].info != b.trashing[i].info) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = open(journal(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fail("cannot write the journal");
  for (size_t done = 0; done < size;) {
    const ssize_t count = write(fd, data + done, size - done);
    if (count <= 0) fail("cannot write the journal");
    done += static_cast<size_t>(count);
  }
  close(fd);

  volmira::OperationJournal reader(folderPath);
  const volmira::OperationJournal::Contents contents = reader.read();
  for (const volmira::OperationRecord& record : contents.records)
    if (!volmira::storableText(record.original) || !volmira::storableText(record.destination))
      fail("a record with text that a save would change");
  if (!sameContents(contents, reader.read())) fail("two reads of one file differ");
  return 0;
}
