#pragma once
// A temporary home with a small user Library, set as HOME for the test.
#include <memory>
#include <string>

#include "TestSupport.h"
#include "scan/Entry.h"

namespace volmira::testing {

class FixtureHome {
 public:
  // `home` is created under the temporary folder with links resolved, so
  // paths below it are in the form the policy expects.
  FixtureHome();
  // HOME is set to `homeValue` instead (for a home reached through a link).
  void useHomeValue(const std::string& homeValue);

  const std::string& root() const { return temp_.path(); }
  const std::string& home() const { return home_; }
  const std::string& library() const { return library_; }
  // library() + "/" + relative.
  std::string at(const std::string& relative) const;

 private:
  TempDir temp_;
  std::string home_;
  std::string library_;
  std::unique_ptr<ScopedEnv> homeEnv_;
  ScopedEnv dataHome_;
  ScopedEnv configHome_;
  ScopedEnv systemRoot_;
};

// A directory entry at `path` that carries nothing but its path.
Entry entryAt(const std::string& path);

// Container metadata naming `identifier`, as XML and as a binary property list.
std::string xmlMetadata(const std::string& identifier);
std::string binaryMetadata(const std::string& identifier);

void makeSymlink(const std::string& target, const std::string& link);

}  // namespace volmira::testing
