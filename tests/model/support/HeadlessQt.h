#pragma once
// The environment a Qt application needs to run without a display in tests and
// benches: the offscreen platform, the software Quick renderer and a private
// runtime folder. Values already set are kept. Call before the application object.

namespace volmira::testing {

void useHeadlessQt();

}  // namespace volmira::testing
