/*
 * Builds the temporary home that the policy tests run against and the small files they place in
 * it. The constructor points HOME, the XDG folders and the system root into one temp folder, and
 * at() turns a Library-relative name into a full path there.
 */
#include "PolicyFixture.h"

#include "PlistFixtures.h"

#include <plist/plist.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/Paths.h"

namespace volmira::testing {

FixtureHome::FixtureHome()
    : home_(platform::resolvingSymlinks(temp_ / "home")),
      library_(home_ + "/Library"),
      homeEnv_(std::make_unique<ScopedEnv>("HOME", home_)),
      dataHome_("XDG_DATA_HOME", temp_ / "xdg-data"),
      configHome_("XDG_CONFIG_HOME", temp_ / "xdg-config"),
      systemRoot_("VOLMIRA_SYSTEM_ROOT", temp_ / "system") {
  makeDirectories(library_);
}

void FixtureHome::useHomeValue(const std::string& homeValue) {
  // The old guard has to go first. Plain assignment would create the new one and then destroy the
  // old one, which could undo the new HOME value.
  homeEnv_.reset();
  homeEnv_ = std::make_unique<ScopedEnv>("HOME", homeValue);
}

std::string FixtureHome::at(const std::string& relative) const { return library_ + "/" + relative; }

Entry entryAt(const std::string& path) {
  return Entry(path, std::string(platform::lastPathComponent(path)), 0, true, {}, false);
}

std::string xmlMetadata(const std::string& identifier) {
  // The identifier is inserted without XML escaping, so it must not contain characters such as &
  // or <.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\"><dict><key>MCMMetadataIdentifier</key><string>" +
         identifier + "</string></dict></plist>\n";
}

std::string binaryMetadata(const std::string& identifier) { return binaryContainerMetadata(identifier); }

void makeSymlink(const std::string& target, const std::string& link) {
  // A failed ASSERT returns from this helper only; the calling test carries on.
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
}

}  // namespace volmira::testing
