// Prints a size, a count and a date as the window formats them, one a line,
// in whatever region the environment gives Qt.
#include <QLocale>

#include <cstdio>

#include "ui/EntryValue.h"
#include "ui/analysis/DisplayFormats.h"

int main() {
  const volmira::Date sunday = volmira::dateFromUnixSeconds(1736089440);  // 2025-01-05 15:04 UTC
  std::printf("%s\n%s\n%s\n", volmira::ui::sizeTextOf(1'234'567).toUtf8().constData(),
              QLocale().toString(qlonglong{1'234'567}).toUtf8().constData(),
              volmira::ui::defaultDateTime(sunday).toUtf8().constData());
  return 0;
}
