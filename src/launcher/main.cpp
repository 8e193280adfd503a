#include "launcher/Launcher.h"
#include "ui/VolmiraApp.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  // Checks run without creating any Qt object; everything else opens the window.
  return volmira::launcherMain(arguments, [&] { return volmira::ui::runVolmiraApp(argc, argv); });
}
