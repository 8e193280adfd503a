#include "launcher/Launcher.h"
#include "launcher/WindowLoader.h"
#include "platform/DatalessFiles.h"
#include "platform/Descriptors.h"

#include <cstdio>

int main(int argc, char** argv) {
  // An app on macOS starts with a soft limit of 256 open files; scans and
  // duplicate reads hold folders and files open on several threads.
  volmira::platform::raiseOpenFileLimit();
  // Never download a file kept in iCloud: reading one fails instead.
  if (auto failed = volmira::platform::refuseDatalessDownloads()) {
    std::fprintf(stderr, "Volmira: files kept in iCloud may be downloaded when read: %s\n", failed->text.c_str());
  }
  std::vector<std::string> arguments(argv, argv + argc);
  // Checks run without loading Qt at all; everything else opens the window.
  return volmira::launcherMain(arguments, [&] { return volmira::startWindowApplication(argc, argv); });
}
