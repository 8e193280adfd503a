// Reading and writing the operations journal: any size, any chunking, lines
// cut by a kill, and what ties a record to the intent written before it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "store/JournalReader.h"
#include "store/OperationJournal.h"
#include "store/StateCodec.h"

namespace volmira {
namespace {

using testing::TempDir;

OperationRecord record(OperationRecord::Kind kind, const std::string& original) {
  return OperationRecord::make(kind, original, "/trash/files/" + original.substr(original.rfind('/') + 1), 5,
                               FileIdentity{1, 2, 3, 4});
}

std::string recordLine(const OperationRecord& r) {
  return encodeSavedState(SavedState{{}, {r}, std::nullopt, std::nullopt, std::nullopt}) + "\n";
}

TEST(JournalReaderTest, LinesMeanTheSameInPiecesOfAnySize) {
  const OperationRecord trashed = record(OperationRecord::Kind::trash, "/home/Library/Caches/a");
  const OperationRecord moving = record(OperationRecord::Kind::move, "/home/Library/Caches/b");
  const OperationRecord stillMoving = record(OperationRecord::Kind::move, "/home/Library/Caches/c");
  const Uuid restored = Uuid::random();
  const std::string bytes =
      R"({"trashing":"/home/Library/Caches/a","bytes":5,"since":1,"info":"/trash/info/a.trashinfo","text":"T"})"
      "\n" +
      recordLine(trashed) + "{\"moving\":true," + recordLine(moving).substr(1) + recordLine(moving) +
      "{\"moving\":true," + recordLine(stillMoving).substr(1) +
      R"({"staging":"/x/.volmira-copy-0"})"
      "\n" +
      "not json\n" + "{\"restoring\":\"" + restored.text() + "\"}\n" + recordLine(trashed).substr(0, 40);
  for (size_t piece : {bytes.size(), size_t{1}, size_t{7}, size_t{4096}}) {
    SCOPED_TRACE(piece);
    JournalReader reader;
    for (size_t at = 0; at < bytes.size(); at += piece) reader.feed(std::string_view(bytes).substr(at, piece));
    JournalContents contents = reader.finish();
    ASSERT_EQ(contents.records.size(), 2u) << "the cut last line is dropped";
    EXPECT_EQ(contents.records[0].record, trashed);
    ASSERT_TRUE(contents.records[0].metadata) << "a Trash record keeps the intent before it";
    EXPECT_EQ(contents.records[0].metadata->info, "/trash/info/a.trashinfo");
    EXPECT_EQ(contents.records[0].metadata->text, "T");
    EXPECT_EQ(contents.records[1].record, moving);
    EXPECT_FALSE(contents.records[1].metadata);
    EXPECT_TRUE(contents.trashing.empty());
    ASSERT_EQ(contents.moving.size(), 1u) << "a move's record settles its intent";
    EXPECT_EQ(contents.moving[0], stillMoving);
    EXPECT_EQ(contents.staging, std::vector<std::string>{"/x/.volmira-copy-0"});
    EXPECT_EQ(contents.restoring, std::vector<Uuid>{restored});
  }
}

// Far past what the reader once gave up at (64 MiB): lines too long to be
// ours are skipped, and what follows them is read.
TEST(JournalReaderTest, AJournalOfAnySizeIsRead) {
  TempDir folder;
  const OperationRecord first = record(OperationRecord::Kind::move, "/home/Library/Caches/first");
  const OperationRecord last = record(OperationRecord::Kind::move, "/home/Library/Caches/last");
  OperationJournal journal(folder.path());
  ASSERT_EQ(journal.recordMove(first), std::nullopt);
  {
    const int fd = open(journal.path().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string junk = std::string(JournalReader::kMaximumLineBytes + 1, 'j') + "\n";
    for (size_t written = 0; written < (size_t{72} << 20); written += junk.size())
      ASSERT_EQ(write(fd, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
    close(fd);
  }
  ASSERT_EQ(journal.recordMove(last), std::nullopt);
  JournalContents contents = journal.read();
  ASSERT_EQ(contents.records.size(), 2u);
  EXPECT_EQ(contents.records[0].record, first);
  EXPECT_EQ(contents.records[1].record, last);
}

}  // namespace
}  // namespace volmira

namespace volmira {
namespace {

std::vector<std::string> linesOf(const std::string& path) {
  std::vector<std::string> lines;
  std::string text = testing::readFile(path);
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Every line names its writer; a start reads only the writers it chooses,
// and compaction keeps every line another writer wrote unless this process
// folded (adopted) that writer's lines.
TEST(OperationJournalTest, CompactionKeepsTheLinesOfOtherWriters) {
  TempDir dir;
  const std::string folder = dir / "state";
  const std::string foreign = R"({"writer":"999999:7","staging":"/x/.volmira-copy-1"})";
  const std::string unnamed = R"({"staging":"/x/.volmira-copy-2"})";
  testing::writeFile(folder + "/" + kJournalFileName, foreign + "\n" + unnamed + "\n");

  OperationJournal journal(folder);
  ASSERT_EQ(journal.recordStaging("/x/.volmira-copy-3"), std::nullopt);
  ASSERT_EQ(journal.recordStaging("/x/.volmira-copy-4"), std::nullopt);
  const std::string self = platform::currentProcess().text();
  EXPECT_EQ(linesOf(journal.path()).back(), "{\"writer\":\"" + self + R"(","staging":"/x/.volmira-copy-4"})");

  const auto only = [](std::string writer) {
    return [writer](const std::optional<platform::ProcessIdentity>& named) {
      return named ? named->text() == writer : writer.empty();
    };
  };
  EXPECT_EQ(journal.read(only("999999:7")).staging, std::vector<std::string>{"/x/.volmira-copy-1"});
  EXPECT_EQ(journal.read(only("")).staging, std::vector<std::string>{"/x/.volmira-copy-2"});
  JournalContents own = journal.read(only(self));
  EXPECT_EQ(own.staging, (std::vector<std::string>{"/x/.volmira-copy-3", "/x/.volmira-copy-4"}));
  EXPECT_EQ(own.writers, std::set<std::string>{self});

  journal.finishStaging("/x/.volmira-copy-3");
  journal.compact();
  EXPECT_EQ(journal.read().staging,
            (std::vector<std::string>{"/x/.volmira-copy-1", "/x/.volmira-copy-2", "/x/.volmira-copy-4"}))
      << "another writer's lines must survive, this one's finished line goes";
  journal.adopt({"999999:7"}, true);
  journal.finishStaging("/x/.volmira-copy-4");
  journal.compact();
  EXPECT_NE(access(journal.path().c_str(), F_OK), 0) << "folded and finished: nothing is left";
}

// Two processes: one appends while the other compacts again and again; no
// appended line is lost to a rewrite.
TEST(OperationJournalTest, NoLineAppendedDuringACompactionIsLost) {
  TempDir dir;
  const std::string folder = dir / "state";
  constexpr int kLines = 400;
  const pid_t child = fork();
  if (child == 0) {
    OperationJournal writer(folder);
    for (int i = 0; i < kLines; ++i)
      if (writer.recordStaging("/x/.volmira-copy-" + std::to_string(i))) _exit(1);
    _exit(0);
  }
  ASSERT_GT(child, 0);
  OperationJournal compactor(folder);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    ASSERT_EQ(compactor.recordStaging("/y/.volmira-copy-mine"), std::nullopt);
    compactor.finishStaging("/y/.volmira-copy-mine");
    compactor.compact();
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  compactor.compact();
  EXPECT_EQ(compactor.read().staging.size(), static_cast<size_t>(kLines));
}

}  // namespace
}  // namespace volmira
