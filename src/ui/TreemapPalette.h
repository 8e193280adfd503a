#pragma once
// The treemap's colours: one palette for each appearance, and for every block a
// colour that differs from each of its siblings', so that neighbours of one
// level never share a fill.
#include <QColor>

#include <vector>

namespace volmira::ui {

struct TreemapPalette {
  std::vector<QColor> base;  // the top level's first colours, distinct hues
  QColor rest;               // varied for the siblings after the palette's, so many files read as one texture
  QColor other;              // "Other" at the top
  bool dark = false;
};

// The palette made for the light or the dark appearance: in dark mode the
// hues are deeper and nested levels darken instead of fading to pastel.
TreemapPalette treemapPalette(bool dark);

// Sibling `index` (in size order) of the folder's own children: the palette's
// colours first, then variations of one calm colour in hue, value and
// saturation, distinct for the next few hundred.
QColor topLevelColor(const TreemapPalette& palette, int index);
// Sibling `index` inside a block of colour `parent`: the parent's hue, one
// level paler (or deeper in dark mode), varied per sibling.
QColor nestedColor(const TreemapPalette& palette, const QColor& parent, int index);
// The gathered rest inside a block of colour `parent` (at the top: `other`).
QColor nestedOtherColor(const TreemapPalette& palette, const QColor& parent);

}  // namespace volmira::ui
