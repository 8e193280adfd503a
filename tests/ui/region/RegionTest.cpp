// Sizes, counts and dates follow the region that Qt reads (as an app opened
// from the Finder has no LANG), never the C++ locale from LANG.
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

struct RegionCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> variables;
  std::vector<std::string> lines;  // size, count, date
};

std::vector<std::string> probe(const RegionCase& c) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_NUMERIC", "LC_TIME", "LC_MESSAGES"})
    environment.remove(QString::fromLatin1(name));
  environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
  for (const auto& [name, value] : c.variables)
    environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(VOLMIRA_REGION_PROBE), {});
  if (!process.waitForFinished(30'000) || process.exitCode() != 0) return {"probe failed"};
  std::vector<std::string> lines;
  for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
    if (!line.isEmpty()) lines.push_back(line.toStdString());
  return lines;
}

TEST(Region, SizesCountsAndDatesFollowTheRegionQtReadsWithoutLang) {
  const RegionCase cases[] = {
      // Only the number format is German: sizes and counts change, dates stay.
      {"LC_NUMERIC German", {{"LC_NUMERIC", "de_DE.UTF-8"}}, {"1,2 MB", "1.234.567", "1/5/2025, 3:04\u202fPM"}},
      {"LC_ALL German", {{"LC_ALL", "de_DE.UTF-8"}}, {"1,2 MB", "1.234.567", "5.1.2025, 15:04"}},
      {"LC_ALL Swiss German", {{"LC_ALL", "de_CH.UTF-8"}}, {"1.2 MB", "1\u2019234\u2019567", "5.1.2025, 15:04"}},
      {"no region at all", {}, {"1.2 MB", "1,234,567", "1/5/2025, 3:04\u202fPM"}},
  };
  for (const RegionCase& c : cases) EXPECT_EQ(probe(c), c.lines) << c.name;
}

}  // namespace
