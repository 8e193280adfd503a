/*
 * Holds the sharing check's table for the shown tree and words its figures for rows, reviews and
 * suggestions. ModelBridge sets the table, and shownFiguresOf reads it for a single entry; the
 * wording functions take their figures as arguments and never touch the table. Missing figures
 * mean that nothing is known yet, which the texts keep apart from a known zero.
 */
#include "ui/FreeableText.h"

#include "ui/EntryValue.h"

namespace volmira::ui {

namespace {
// One table for the whole process, made on first use and without a lock, hence the main-thread
// rule.
std::shared_ptr<const FreeableFigures>& shown() {
  static std::shared_ptr<const FreeableFigures> figures;
  return figures;
}

// Why the bytes beyond the likely figure stay.
QString restReason(const Freeable& f, int64_t bytes) {
  // Of 100 bytes with 60 likely, 40 in snapshots leave no others: "kept by snapshots". With 10 in
  // snapshots, 30 are left for copies, so both are named.
  const int64_t others = bytes - f.likely - f.unknown - f.snapshots;
  if (f.unknown > 0 && others <= 0 && f.snapshots <= 0) return QStringLiteral("not known to the file system");
  QString reason = f.snapshots > 0 && others <= 0 ? QStringLiteral("kept by snapshots")
                   : f.snapshots > 0 ? QStringLiteral("shared with copies or snapshots outside the selection")
                                     : QStringLiteral("shared with copies outside the selection");
  if (f.unknown > 0) reason += QStringLiteral(" or not known to the file system");
  return reason;
}
}  // namespace

void setShownFigures(std::shared_ptr<const FreeableFigures> figures) { shown() = std::move(figures); }

std::shared_ptr<const FreeableFigures> shownFigures() { return shown(); }

std::optional<Freeable> shownFiguresOf(const Entry& entry) {
  const auto& figures = shown();
  if (!figures || !figures->valid() || !entry.valid()) return std::nullopt;
  return figures->find(entry);
}

QString freedLine(const std::optional<Freeable>& figures, int64_t bytes) {
  if (!figures) return QString();
  // Never a bare zero where the facts could not be read.
  if (figures->atLeast == 0 && figures->likely == 0 && figures->unknown > 0)
    return QStringLiteral("Frees an unknown amount");
  QString line;
  if (figures->atLeast != bytes) line = QStringLiteral("Frees at least ") + sizeTextOf(figures->atLeast);
  if (figures->likely != figures->atLeast) line += QStringLiteral(" · likely ") + sizeTextOf(figures->likely);
  return line;
}

QString freedSentence(const std::optional<Freeable>& figures, int64_t bytes) {
  if (!figures) return QStringLiteral("Checking shared blocks… What this frees is shown when the check is done.");
  const Freeable& f = *figures;
  // Names the size of the items, not the figure, so the sentence cannot promise more than they
  // hold.
  if (f.atLeast >= bytes) return QStringLiteral("When the Trash is emptied, this frees ") + sizeTextOf(bytes) + '.';
  if (f.atLeast == 0 && f.likely == 0) {
    // Of 100 bytes, 30 unknown and 20 in snapshots reach the half and give the "not known" text;
    // 30 and 10 do not, and the reasons are listed instead.
    if (f.unknown > 0 && f.unknown + f.snapshots >= bytes / 2)
      return QStringLiteral(
          "How much this frees is not known: the file system does not say for these files (compressed, stored "
          "inline or unreadable), so Volmira promises none of it.");
    return QStringLiteral("When the Trash is emptied, this frees nothing known: its blocks are ") +
           restReason(f, bytes) + '.';
  }
  QString sentence = QStringLiteral("When the Trash is emptied, this frees at least ") + sizeTextOf(f.atLeast);
  if (f.likely > f.atLeast) sentence += QStringLiteral(", likely ") + sizeTextOf(f.likely);
  return sentence + QStringLiteral("; the rest is ") + restReason(f, bytes) + '.';
}

// False without figures too: a check still running is not a finding of nothing.
bool freesNothingKnown(const std::optional<Freeable>& figures) {
  return figures && figures->atLeast == 0 && figures->likely == 0;
}

QString suggestionFreedText(const std::optional<Freeable>& figures, int64_t bytes) {
  // The strongest statement wins: proven bytes, then likely ones, then unknown ones, and last the
  // reason why nothing is freed.
  if (!figures || figures->atLeast >= bytes) return QString();
  if (figures->atLeast > 0) return QStringLiteral("Frees at least ") + sizeTextOf(figures->atLeast);
  if (figures->likely > 0) return QStringLiteral("Likely frees ") + sizeTextOf(figures->likely);
  if (figures->unknown > 0 && figures->snapshots == 0) return QStringLiteral("Frees an unknown amount");
  return figures->snapshots > 0 ? QStringLiteral("Frees nothing: kept by a snapshot")
                                : QStringLiteral("Frees nothing: kept by copies");
}

}  // namespace volmira::ui
