#pragma once
// Small fixtures for tests: temporary folders, files and environment overrides.
#include <optional>
#include <string>
#include <string_view>

namespace volmira::testing {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view relative) const;

 private:
  std::string path_;
};

// Sets (or with nullopt unsets) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and the system roots under `root`
// (home, data, config, system) for the scope, as a child process's fixture.
struct FixtureEnvironment {
  explicit FixtureEnvironment(const std::string& root)
      : home("HOME", root + "/home"),
        data("XDG_DATA_HOME", root + "/data"),
        config("XDG_CONFIG_HOME", root + "/config"),
        system("VOLMIRA_SYSTEM_ROOT", root + "/system") {}
  ScopedEnv home, data, config, system;
};

// Creates the folder and its missing parents.
void makeDirectories(const std::string& path);
// Creates parents as needed and writes `content`.
void writeFile(const std::string& path, std::string_view content);
std::string readFile(const std::string& path);
// Removes a tree without following symbolic links; restores permissions as needed.
void removeTree(const std::string& path);
// Allocated bytes of one item as lstat reports them (512 x blocks).
long long allocatedBytes(const std::string& path);

// Runs `command` through /bin/sh; returns its exit status and standard output.
struct CommandResult {
  int status = -1;
  std::string output;
};
CommandResult runCommand(const std::string& command);

// Shell-quotes one argument.
std::string shellQuoted(std::string_view text);

// Permission tests drop privileges with setpriv when this is true.
bool runningAsRoot();

}  // namespace volmira::testing
