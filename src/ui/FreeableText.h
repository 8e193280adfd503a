#pragma once
// The words for what removing items frees, from the sharing check's figures.
#include <cstdint>
#include <memory>
#include <optional>

#include <QString>

#include "scan/sharing/Freeable.h"

namespace volmira::ui {

// The figures of the tree the window shows (main thread; null while checking).
void setShownFigures(std::shared_ptr<const FreeableFigures> figures);
std::optional<Freeable> shownFiguresOf(const Entry& entry);
// The table itself (main thread), for work that reads it elsewhere.
std::shared_ptr<const FreeableFigures> shownFigures();

// A row's line: "Frees at least F" where F differs from the size, then
// "· likely L" where L differs from F; "" while unknown or when all is freed.
QString freedLine(const std::optional<Freeable>& figures, int64_t bytes);
// The review's one sentence for items of `bytes`, consistent with emptying the
// Trash; nothing known yet: that the check is running.
QString freedSentence(const std::optional<Freeable>& figures, int64_t bytes);
// Whether a review of these figures frees nothing known (its default is Cancel).
bool freesNothingKnown(const std::optional<Freeable>& figures);
// A suggestion's second line: "" when it frees its size; what it frees, or why nothing.
QString suggestionFreedText(const std::optional<Freeable>& figures, int64_t bytes);

}  // namespace volmira::ui
