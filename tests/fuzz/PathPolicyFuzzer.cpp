// Any path string, as given and below the user Library of a fixture home, is
// editable or removable only where the policy promises.
#include <ftw.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "PathPolicyCheck.h"

namespace {

// Both strings are filled once by LLVMFuzzerInitialize and only read afterwards: fixtureRoot is
// the tree to delete at exit, home the folder handed to each check.
std::string fixtureRoot;
std::string home;

int removeOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void removeFixture() {
  // FTW_DEPTH visits a folder after its contents, so remove() finds it empty; FTW_PHYS keeps the
  // walk from following the fixture's links out of the tree.
  if (!fixtureRoot.empty()) nftw(fixtureRoot.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/volmira-path-fuzz-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  fixtureRoot = pattern;
  std::atexit(removeFixture);
  home = volmira::fuzz::makePolicyFixtureHome(fixtureRoot);
  setenv("HOME", home.c_str(), 1);
  setenv("VOLMIRA_SYSTEM_ROOT", (fixtureRoot + "/system").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (std::optional<std::string> fault = volmira::fuzz::pathPolicyFault(input, home)) {
    std::fprintf(stderr, "%s\n", fault->c_str());
    std::abort();
  }
  return 0;
}
