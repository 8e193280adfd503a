#pragma once
#include <functional>
#include <string>
#include <vector>

namespace volmira {

// Decides between one headless check and the window application.
// `startWindow` is called for every command line that is not a check.
int launcherMain(const std::vector<std::string>& arguments, const std::function<int()>& startWindow);

}  // namespace volmira
