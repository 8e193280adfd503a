/*
 * Sets three environment variables, each only when it is unset or empty, so a value from outside
 * wins.
 */
#include "HeadlessQt.h"

#include <QByteArray>
#include <QtGlobal>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace volmira::testing {

void useHeadlessQt() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    // One private folder per user, shared by every test process.
    const std::string runtime = "/tmp/volmira-test-runtime-" + std::to_string(getuid());
    // An existing folder makes mkdir fail with EEXIST, which is ignored so that it is reused.
    mkdir(runtime.c_str(), 0700);
    qputenv("XDG_RUNTIME_DIR", runtime.c_str());
  }
}

}  // namespace volmira::testing
