/*
 * Reads the system clock and shifts its 1970-based seconds to the 2001 reference.
 */
#include "scan/Date.h"

#include <chrono>

namespace volmira {

Date now() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count() -
         static_cast<double>(kUnixToReferenceSeconds);
}

}  // namespace volmira
