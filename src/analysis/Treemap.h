#pragma once
// The nested treemap of one folder: squarified rectangles for its children and
// up to two further levels inside them, blocks under about two points gathered
// into one "Other" per parent, and the cushions that shade them. Plain geometry
// in points; drawing is the window's.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "scan/Entry.h"

namespace volmira {

struct MapRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double area() const { return width * height; }
  bool contains(double px, double py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// Rectangles for `sizes` (best largest first; any non-negative values) that
// tile `area` exactly, each with an area proportional to its size, rows chosen
// so that the rectangles stay close to squares. All sizes zero: empty rects.
std::vector<MapRect> squarify(std::span<const double> sizes, MapRect area);

struct TreemapBlock {
  MapRect rect;
  Entry entry;  // invalid for an "Other" block
  int64_t bytes = 0;
  int parent = -1;          // index of the enclosing block; -1 for the folder's children
  int depth = 0;            // 0 for the folder's children
  int top = 0;              // number of its top-level ancestor (itself at depth 0), counted in size order
  bool other = false;       // the children too small to draw, gathered
  bool labelStrip = false;  // its children lie below a strip that carries its label
};

struct TreemapOptions {
  int levels = 3;  // the children and two levels inside them
  // A block of less area than this side squared joins "Other": small files stay
  // blocks down to about two points, so a folder of many files shows its texture.
  double minimumSide = 1.75;
  double padding = 2;       // between a block's edge and its children
  double labelHeight = 15;  // the strip above a block's children
  double labelMinimumWidth = 44;
  // Enough for a folder of 100,000 files in a large map; the layout of a large
  // folder runs on a worker, and the blocks are one geometry node.
  size_t maximumBlocks = 120'000;
  size_t maximumChildren = 120'000;  // per parent, before the rest joins "Other"
};

// Blocks of `folder` in `area`, parents before their children. Reads only as
// many children of each folder as get a block (children are largest first),
// so the work follows the blocks drawn, not the size of the tree.
std::vector<TreemapBlock> layoutTreemap(const Entry& folder, MapRect area, const TreemapOptions& options = {});

// The cushion of a block: a surface of parabolic ridges, one per enclosing
// block and its own, so that nesting reads as shading. The surface's height at
// (x, y) is a2*x^2 + a1*x + b2*y^2 + b1*y (plus a constant that does not shade).
struct Cushion {
  double a1 = 0, a2 = 0, b1 = 0, b2 = 0;

  // The enclosing cushion with a ridge of `height` over `rect` added.
  Cushion with(const MapRect& rect, double height) const;
  // The light the surface reflects at a point, 0 (turned away) to 1 (facing
  // the light, which comes from the upper left).
  double light(double x, double y) const;
};

// Each block's cushion, in the order of `blocks`; ridges lower with depth.
std::vector<Cushion> treemapCushions(std::span<const TreemapBlock> blocks);

// How many entries a layout of `folder` may look at, counted no further than
// `limit`: the children and grandchildren. Above a few thousand the window
// lays out on a worker.
size_t treemapWorkEstimate(const Entry& folder, size_t limit);

}  // namespace volmira
