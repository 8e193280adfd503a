// Dates are compared in UTC and colours in the light appearance, whatever the
// machine is set to. Set before main: CTest's test discovery passes only the
// first variable of an ENVIRONMENT list on, so the CMake list cannot be relied on.
#include <cstdlib>
#include <ctime>

namespace {

const bool kEnvironmentSet = [] {
  setenv("TZ", "UTC", 1);
  tzset();
  setenv("VOLMIRA_APPEARANCE", "light", 1);
  return true;
}();

}  // namespace
