// Another process exchanges the source's entries with outside ones
// (renameat2 RENAME_EXCHANGE) while a cross-volume move removes its source;
// counts outside files that were lost. The exchanger works on the entry the
// mover is about to remove (it follows the folder's listing order, which the
// mover uses too), swapping it out and back, and it knows the mover's removal
// folder as well (it lists the source's parent): a harder opponent than a
// process that only knows the source's names.
//
//   volmira_exchange_bench [--runs N] [--files N] [--exchanges N] [--folders]
//
// Needs to mount a tmpfs (root, in a mount namespace of its own) for the
// other volume; exits 2 with the reason when it cannot.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/FileOperations.h"

namespace fs = std::filesystem;
using volmira::platform::isRemovalFolderName;

namespace {

void writeText(const std::string& path, const std::string& text) {
  // A short write counts as failure as well. Any failure ends the program, because an outside file
  // that was never fully written would later be counted as lost.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    std::perror(path.c_str());
    std::exit(1);
  }
  close(fd);
}

std::string readText(const fs::path& path) {
  // A file that cannot be opened, or a symbolic link in the last position (O_NOFOLLOW), reads as
  // an empty string, which matches none of the "outside N" texts that runOnce looks for.
  std::string out;
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return out;
  char buffer[256];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(got));
  close(fd);
  return out;
}

// Every regular file's content below `root`.
void collect(const fs::path& root, std::multiset<std::string>& out) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error) && !it->is_symlink(error)) out.insert(readText(it->path()));
  }
}

// The path the entry `name` of the moved folder has right now.
std::string currentPath(const std::string& parent, const std::string& name, std::string& removal) {
  // The parent is listed on each call until a removal folder turns up. The caller's `removal` then
  // keeps its path, so later calls need no listing. Entry f3 is thus sought at parent/big/f3 at
  // first, and at big/f3 below the removal folder afterwards.
  if (removal.empty()) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(parent, error))
      if (isRemovalFolderName(entry.path().filename().string())) removal = entry.path().string();
  }
  return (removal.empty() ? parent : removal) + "/big/" + name;
}

// `exchanged` counts single successful swaps, so an entry swapped out and back adds two. `lost`
// counts outside texts found nowhere after the move.
struct RunResult {
  double moveSeconds = 0;
  size_t lost = 0;
  size_t exchanged = 0;
  bool moveFailed = false;
};

RunResult runOnce(const std::string& disk, const std::string& volume, size_t files, size_t exchanges, bool folders,
                  std::mt19937& random) {
  const std::string parent = disk + "/app";
  const std::string source = parent + "/big";
  const std::string outside = disk + "/outside";
  fs::create_directories(source);
  fs::create_directories(outside);
  // Both sides use the same names, so the exchanger finds the partner of an inside entry by name
  // alone. Only the text tells the two apart.
  const auto name = [&](size_t i) { return (folders ? "d" : "f") + std::to_string(i); };
  for (size_t i = 0; i < files; ++i) {
    if (folders) {
      fs::create_directory(source + "/" + name(i));
      fs::create_directory(outside + "/" + name(i));
      writeText(source + "/" + name(i) + "/x", "inside " + std::to_string(i));
      writeText(outside + "/" + name(i) + "/x", "outside " + std::to_string(i));
    } else {
      writeText(source + "/" + name(i), "inside " + std::to_string(i));
      writeText(outside + "/" + name(i), "outside " + std::to_string(i));
    }
  }

  // Taken before the move starts. An exchange leaves the names on both sides as they were, so this
  // list stays valid while the contents change places.
  std::vector<std::string> order;
  std::error_code listing;
  for (const fs::directory_entry& entry : fs::directory_iterator(source, listing))
    order.push_back(entry.path().filename().string());
  // Holds the exchanger back until the mover reports its "removing" step, so that no exchanges are
  // spent on the phases before it.
  std::atomic<bool> start{false};
  RunResult result;
  std::thread exchanger([&] {
    while (!start.load()) std::this_thread::yield();
    std::string removal;
    // Starting at one of the first four entries varies the exchanger's lead over the mover from
    // run to run. Only this thread draws from the generator while it runs, and it is joined before
    // the next run draws again.
    size_t next = std::uniform_int_distribution<size_t>(0, 3)(random);
    struct stat st;
    // `next` advances only when the entry is gone, so the same entry is exchanged again and again
    // until the mover takes it. The loop ends when the attempts are used up or the names run out.
    for (size_t done = 0; done < exchanges && next < order.size();) {
      const std::string inside = currentPath(parent, order[next], removal);
      if (lstat(inside.c_str(), &st) != 0) {
        ++next;  // removed, or taken into a removal folder of its own
        continue;
      }
      const std::string other = outside + "/" + order[next];
      // The first swap puts the outside entry in the mover's path, the second brings it back. If
      // the mover takes the entry in between, the second fails and the outside entry stays on the
      // mover's side. `done` counts attempts, failed ones included: 20000 exchanges make 10000
      // such pairs.
      for (int twice = 0; twice < 2; ++twice, ++done)
        if (syscall(SYS_renameat2, AT_FDCWD, inside.c_str(), AT_FDCWD, other.c_str(), 1 << 1) == 0) ++result.exchanged;
    }
  });
  volmira::platform::setTransferStepHookForTesting([&](std::string_view step, const std::string&) {
    if (step == "removing") start = true;
  });
  const auto began = std::chrono::steady_clock::now();
  const volmira::platform::FileResult error = volmira::platform::moveItem(source, volume + "/big");
  result.moveSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  volmira::platform::setTransferStepHookForTesting(nullptr);
  // A move that ends without reaching "removing" never sets the flag, and the join below would
  // then wait forever on the spinning thread.
  start = true;
  exchanger.join();
  // An error saying that the source could not be removed completely is not counted as a failed
  // move. Any other error is.
  result.moveFailed = !error.ok() && error.error().text.find("could not be removed completely") == std::string::npos;

  // Files are matched by content, not by place: an outside file may rightly end up in the source,
  // in a removal folder or on the other volume. Only a text missing from both trees is a loss.
  // Collecting after the join means that no exchange is still moving entries about.
  std::multiset<std::string> everywhere;
  collect(disk, everywhere);
  collect(volume, everywhere);
  for (size_t i = 0; i < files; ++i)
    if (everywhere.count("outside " + std::to_string(i)) == 0) ++result.lost;
  // Removal folders lie inside app, so they go with it, and the next run can create the same names
  // afresh.
  fs::remove_all(disk + "/app");
  fs::remove_all(outside);
  fs::remove_all(volume + "/big");
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  size_t runs = 100, files = 20000, exchanges = 20000;
  bool folders = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--folders")
      folders = true;
    else if (i + 1 < argc && option == "--runs")
      runs = std::stoul(argv[++i]);
    else if (i + 1 < argc && option == "--files")
      files = std::stoul(argv[++i]);
    else if (i + 1 < argc && option == "--exchanges")
      exchanges = std::stoul(argv[++i]);
    else {
      std::fprintf(stderr, "usage: %s [--runs N] [--files N] [--exchanges N] [--folders]\n", argv[0]);
      return 2;
    }
  }
  // mkdtemp replaces the X's in place, so this has to be a writable array.
  char pattern[] = "/tmp/volmira-exchange-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string root = pattern;
  const std::string disk = root + "/disk";
  const std::string volume = root + "/volume";
  fs::create_directories(disk);
  fs::create_directories(volume);
  // The order matters: the process first gets its own mount namespace, then makes every mount in
  // it private, and only then mounts the tmpfs. Without the private step the new mount could
  // propagate back to the namespace it came from.
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=2g") != 0) {
    std::printf("exchange race: skipped, cannot mount a tmpfs here (%s)\n", std::strerror(errno));
    fs::remove_all(root);
    return 2;
  }
  // The fixed seed repeats the same sequence of starting entries in every invocation. The thread
  // timing still varies.
  std::mt19937 random(12345);
  size_t lost = 0, exchanged = 0, failedMoves = 0, runsWithLoss = 0;
  double moving = 0;
  const auto began = std::chrono::steady_clock::now();
  for (size_t run = 0; run < runs; ++run) {
    RunResult result = runOnce(disk, volume, files, exchanges, folders, random);
    lost += result.lost;
    moving += result.moveSeconds;
    exchanged += result.exchanged;
    failedMoves += result.moveFailed;
    runsWithLoss += result.lost > 0;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  // Unmounted first, because a directory that is still a mount point cannot be removed.
  umount(volume.c_str());
  fs::remove_all(root);
  std::printf(
      "exchange race (%s): %zu runs of %zu exchanges against a cross-volume move of %zu %s: "
      "%zu exchanges went through, %zu outside %s lost in %zu runs, %zu moves failed outright, %.1f s "
      "(%.2f s per move)\n",
      folders ? "folders" : "files", runs, exchanges, files, folders ? "folders" : "files", exchanged, lost,
      folders ? "folders" : "files", runsWithLoss, failedMoves, seconds, moving / static_cast<double>(runs));
  // Failed moves are printed but do not affect the exit code. Only lost outside files do.
  return lost == 0 ? 0 : 1;
}
