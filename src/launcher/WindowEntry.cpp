// The window application's entry, built into a shared library that the
// launcher loads only when no headless check was asked for, so that the
// checks start without loading Qt.
#include "ui/VolmiraApp.h"

extern "C" __attribute__((visibility("default"))) int volmiraRunWindow(int* argc, char** argv) {
  return volmira::ui::runVolmiraApp(*argc, argv);
}
