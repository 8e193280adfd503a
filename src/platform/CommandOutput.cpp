#include "platform/CommandOutput.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

extern char** environ;

namespace volmira::platform {

namespace {

bool closeOnExec(int fd) { return fcntl(fd, F_SETFD, FD_CLOEXEC) == 0; }

using Clock = std::chrono::steady_clock;

// Kills the child's whole process group: what it started dies with it.
void killGroup(pid_t pid) {
  if (kill(-pid, SIGKILL) != 0) kill(pid, SIGKILL);
}

// The child's exit status, waiting at most until `deadline` (a child that
// closed its output may still run); past it the group is killed and the
// child reaped. -1 when it could not be waited for; `late` when killed.
int waitUntil(pid_t pid, Clock::time_point deadline, bool& late) {
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done == -1 && errno != EINTR) return -1;
    if (Clock::now() >= deadline) break;
    usleep(5000);
  }
  late = true;
  killGroup(pid);
  while (waitpid(pid, &status, 0) == -1) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

std::optional<std::string> commandOutput(const std::string& program, const std::vector<std::string>& arguments,
                                         const CommandLimits& limits) {
  if (program.empty() || program[0] != '/') return std::nullopt;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return std::nullopt;
  if (!closeOnExec(pipeFds[0]) || !closeOnExec(pipeFds[1])) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Its own process group, so that a deadline ends whatever it started too.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    return std::nullopt;
  }

  std::string output;
  bool failed = false;
  const auto deadline = Clock::now() + std::chrono::seconds(limits.timeoutSeconds);
  char chunk[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      failed = true;
      break;
    }
    pollfd waiting{pipeFds[0], POLLIN, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      failed = true;
      break;
    }
    const ssize_t n = read(pipeFds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (output.size() + static_cast<size_t>(n) > limits.maxOutputBytes) {
      failed = true;
      break;
    }
    output.append(chunk, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  if (failed) killGroup(pid);  // our own child, still unreaped
  bool late = false;
  const int status = waitUntil(pid, failed ? Clock::now() : deadline, late);
  if (failed || late || status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

}  // namespace volmira::platform
