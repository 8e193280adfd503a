/*
 * Turns dates, byte counts and a typed number into the texts that the analysis pages show. Date
 * texts go through ICU: the helpers take the locale from Qt's default on each call, scale the date
 * to ICU's unit and hand back an empty string when ICU fails. Typed text is checked character by
 * character in reportedGigabytes before it is converted, and reconciliationText builds on that
 * result. Nothing is kept between calls.
 */
#include "ui/analysis/DisplayFormats.h"

#include <QHash>
#include <QLocale>

#include <cmath>
#include <iterator>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include "ui/EntryValue.h"

namespace volmira::ui {
namespace {

// Qt names its neutral locale "C", which carries no language or region to format by, so US English
// stands in for it.
icu::Locale userLocale() {
  QString name = QLocale().name();
  if (name == QLatin1String("C")) name = QStringLiteral("en_US");
  return icu::Locale(name.toUtf8().constData());
}

// Both classes hold UTF-16 in 16-bit units, so the buffer can be read as QChar. The length is
// passed because getBuffer() does not promise a terminator, and QString copies the units, so the
// result outlives `text`.
QString fromIcu(const icu::UnicodeString& text) {
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// UDate counts milliseconds since 1970, so 2 seconds become 2000.0.
UDate icuDate(Date date) { return unixSecondsFromDate(date) * 1000.0; }

QString formatted(icu::DateFormat* format, Date date) {
  if (!format) return QString();
  icu::UnicodeString text;
  format->format(icuDate(date), text);
  return fromIcu(text);
}

// A skeleton names the wanted fields only; getBestPattern picks their order and punctuation for
// the locale. Each status is checked before the next step, as the generator may be null after a
// failure.
QString formattedWithSkeleton(const char* skeleton, Date date) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = userLocale();
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return QString();
  icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
  if (U_FAILURE(status)) return QString();
  icu::SimpleDateFormat format(pattern, locale, status);
  if (U_FAILURE(status)) return QString();
  return formatted(&format, date);
}

}  // namespace

// "1,5" gives 1.5. "1,234.5" becomes "1.234.5", where the scan stops at the second point and
// returns nothing. Spaces are not skipped, so " 5" is refused too.
std::optional<double> reportedGigabytes(const QString& typed) {
  std::string text = QString(typed).replace(QLatin1Char(','), QLatin1Char('.')).toStdString();
  std::string_view view(text);
  // One sign at most; then digits with at most one point and an optional exponent.
  size_t i = 0;
  if (i < view.size() && (view[i] == '+' || view[i] == '-')) ++i;
  // Counts the digits on both sides of the point together, so "5." and ".5" pass while "." alone
  // does not.
  size_t digits = 0;
  auto skipDigits = [&] {
    size_t start = i;
    while (i < view.size() && view[i] >= '0' && view[i] <= '9') ++i;
    return i - start;
  };
  digits += skipDigits();
  if (i < view.size() && view[i] == '.') {
    ++i;
    digits += skipDigits();
  }
  if (digits == 0) return std::nullopt;
  if (i < view.size() && (view[i] == 'e' || view[i] == 'E')) {
    ++i;
    if (i < view.size() && (view[i] == '+' || view[i] == '-')) ++i;
    if (skipDigits() == 0) return std::nullopt;
  }
  // Past this check the text holds at least one digit, so view.front() below has a character to
  // read.
  if (i != view.size()) return std::nullopt;
  // The C locale's conversion: the point is always ".", whatever the user's locale.
  std::istringstream stream{std::string(view.front() == '+' ? view.substr(1) : view)};
  stream.imbue(std::locale::classic());
  double value = 0;
  stream >> value;
  // The syntax is already known to be good; this catches values outside the range of double, such
  // as "1e999".
  if (stream.fail()) return std::nullopt;
  return value;
}

QString reconciliationText(const QString& typed, int64_t scannedBytes) {
  std::optional<double> reported = reportedGigabytes(typed);
  if (!reported || !(*reported > 0)) return QString();
  // Typed "1.2" against 1,000,000,000 scanned bytes gives 0.20; the result is negative when the
  // scan counted more than was typed.
  double difference = *reported - static_cast<double>(scannedBytes) / 1'000'000'000.0;
  return QString::asprintf("macOS minus scan: %.2f GB", difference);
}

QString abbreviatedDateTime(Date date) {
  // A null format from ICU ends as an empty text in formatted().
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, userLocale()));
  return formatted(format.get(), date);
}

QString monthDay(Date date) { return formattedWithSkeleton("MMMd", date); }

// Each round builds all labels and then raises the level of those that repeat. For Jan 5 2024, Jan
// 5 2025 and Mar 1 2025, round 0 finds "Jan 5" twice and raises those two; round 1 adds their
// years, finds no repeat and stops, with "Mar 1" still short.
QStringList uniqueDayLabels(const std::vector<Date>& dates) {
  // Only labels that repeat get longer: first the year, then the time.
  static constexpr const char* kSkeletons[] = {"MMMd", "yMMMd", "MMMdjmm", "yMMMdjms"};
  constexpr int kLevels = static_cast<int>(std::size(kSkeletons));
  std::vector<int> level(dates.size(), 0);
  QStringList labels;
  for (int round = 0; round < kLevels; ++round) {
    labels.clear();
    for (size_t i = 0; i < dates.size(); ++i) labels.push_back(formattedWithSkeleton(kSkeletons[level[i]], dates[i]));
    QHash<QString, int> counts;
    for (const QString& label : labels) ++counts[label];
    bool repeated = false;
    // The counts are complete before a level changes, so every holder of a repeated label moves
    // up, not just the later ones.
    for (size_t i = 0; i < dates.size(); ++i)
      if (counts[labels[static_cast<qsizetype>(i)]] > 1 && level[i] + 1 < kLevels) {
        ++level[i];
        repeated = true;
      }
    if (!repeated) break;
  }
  // Snapshots within one second of each other: number the repeats.
  QHash<QString, int> repeats;
  for (QString& label : labels) {
    // The count is keyed by the label before its suffix: the first stays bare, the second gets "
    // (2)", the third " (3)".
    const int seen = repeats[label]++;
    if (seen > 0) label += QStringLiteral(" (%1)").arg(seen + 1);
  }
  return labels;
}

// "j" asks for the hour in the locale's own 12-hour or 24-hour form.
QString defaultDateTime(Date date) { return formattedWithSkeleton("yMdjmm", date); }

QString freeSpaceChangeText(int64_t change) {
  // The magnitude of INT64_MIN does not fit; it is beyond any real volume.
  int64_t magnitude = change == INT64_MIN ? INT64_MAX : (change < 0 ? -change : change);
  // Zero takes the plus sign. The sign is written here, so sizeTextOf gets only the magnitude.
  QString sign = change < 0 ? QStringLiteral("\u2212") : QStringLiteral("+");
  return QStringLiteral("Observed free-space change: ") + sign + sizeTextOf(magnitude);
}

}  // namespace volmira::ui
