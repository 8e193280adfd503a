// Killing the process in the middle of saving the state file: the file is
// always one whole document, the last one saved or the one being saved, and
// abandoned temporary files do not pile up.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FaultLoops.h"
#include "GrowingState.h"
#include "TestSupport.h"
#include "store/StateCodec.h"
#include "store/StateStore.h"

namespace volmira::testing {
namespace {

constexpr size_t kStepsPerRun = 400;
constexpr size_t kLargestStep = 600;

bool fileExistsNoFollow(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::vector<std::string> temporariesIn(const std::string& folder) {
  std::vector<std::string> found;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return found;
  while (dirent* item = readdir(dir)) {
    const std::string name = item->d_name;
    if (name.starts_with(".State.json.")) found.push_back(name);
  }
  closedir(dir);
  return found;
}

struct WriterRun {
  std::string output;  // the writer's reports
  int status = 0;
};

// Starts the writer, kills it after `delay`, and collects what it reported.
WriterRun killWriterAfter(const std::string& folder, size_t first, size_t last, std::chrono::microseconds delay) {
  int channel[2];
  if (pipe(channel) != 0) throw std::runtime_error("pipe failed");
  const std::string firstText = std::to_string(first);
  const std::string lastText = std::to_string(last);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(channel[1], STDOUT_FILENO);
    close(channel[0]);
    close(channel[1]);
    execl(VOLMIRA_STATE_SAVE_WRITER, VOLMIRA_STATE_SAVE_WRITER, folder.c_str(), firstText.c_str(), lastText.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(channel[1]);
  std::this_thread::sleep_for(delay);
  kill(child, SIGKILL);
  WriterRun run;
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(channel[0], buffer, sizeof buffer);
    if (count > 0)
      run.output.append(buffer, static_cast<size_t>(count));
    else if (count == 0 || errno != EINTR)
      break;
  }
  close(channel[0]);
  waitpid(child, &run.status, 0);
  return run;
}

// The last step the writer reported as saved, if any.
std::optional<size_t> lastReported(const std::string& output) {
  const size_t end = output.rfind('\n');
  if (end == std::string::npos) return std::nullopt;
  const size_t start = output.rfind('\n', end - 1);
  return std::stoul(output.substr(start == std::string::npos ? 0 : start + 1, end));
}

TEST(StateCrashTest, AKilledSaveLeavesTheOldOrTheNewDocumentAndNoPileOfTemporaries) {
  TempDir root;
  const std::string folder = root / "state";
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> delayMicroseconds(0, 30000);
  const int runs = faultIterations(200);

  std::optional<size_t> onDisk;  // step of the document in the file
  size_t previousTemporaries = 0;
  int killedMidway = 0;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const size_t first = onDisk && *onDisk < kLargestStep ? *onDisk + 1 : 1;
    const WriterRun result =
        killWriterAfter(folder, first, first + kStepsPerRun, std::chrono::microseconds(delayMicroseconds(random)));
    ASSERT_TRUE(WIFSIGNALED(result.status)) << "the writer ended by itself: " << result.output;
    const std::optional<size_t> reported = lastReported(result.output);

    // A completed save clears what earlier killed saves left; only the one
    // under way at the kill may remain. Until a save completes, each killed
    // one may add its own, also while there is no state file yet.
    const size_t temporaries = temporariesIn(folder).size();
    if (temporaries > 0) ++killedMidway;
    if (reported)
      EXPECT_LE(temporaries, 1u);
    else
      EXPECT_LE(temporaries, previousTemporaries + 1);
    previousTemporaries = temporaries;

    std::optional<std::string> content;
    if (fileExistsNoFollow(stateFilePath(folder))) content = readFile(stateFilePath(folder));
    if (!content) {
      ASSERT_FALSE(onDisk) << "the state file vanished";
      ASSERT_FALSE(reported) << "a reported save left no file";
      continue;
    }
    std::optional<SavedState> decoded = decodeSavedState(*content);
    ASSERT_TRUE(decoded) << "the state file does not decode (" << content->size() << " bytes)";
    std::optional<size_t> step = growingStep(*decoded);
    ASSERT_TRUE(step) << "the state file is none of the documents written";
    // The last completed save, or the one under way when the kill came.
    const size_t done = reported ? *reported : 0;
    const size_t under = reported ? *reported + 1 : first;
    if (reported) {
      EXPECT_TRUE(*step == done || *step == under) << "file has " << *step << ", last saved " << done;
    } else {
      EXPECT_TRUE(*step == under || step == onDisk) << "file has " << *step << ", before " << onDisk.value_or(0);
    }
    onDisk = step;
  }
  std::printf("state crash loop: %d runs, %d left an abandoned temporary file\n", runs, killedMidway);

  // One ordinary save afterwards leaves nothing but the state file.
  ASSERT_TRUE(saveSavedState(growingState(3), folder).ok());
  EXPECT_TRUE(temporariesIn(folder).empty());
  EXPECT_EQ(loadSavedState(folder), growingState(3));
}

}  // namespace
}  // namespace volmira::testing
