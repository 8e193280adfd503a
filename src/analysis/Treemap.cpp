/*
 * Turns a folder's children into nested rectangles and the shading for them. Layout::level fills
 * one area per call: it picks the children big enough to draw, lets squarify place them, appends
 * their blocks to the shared vector, then calls itself for the insides of those blocks. Blocks
 * name their parent by index, and a parent is appended before its children, so treemapCushions can
 * build each cushion from its parent's in one forward pass.
 */
#include "analysis/Treemap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace volmira {

namespace {

// The worst aspect ratio of a row of areas summing to `sum` laid along `side`.
double worstRatio(double largest, double smallest, double sum, double side) {
  // Infinity keeps a zero size out of a row of positive ones. Once a zero starts a row, infinity
  // is not greater than infinity, so squarify lets everything after it join.
  if (sum <= 0 || smallest <= 0) return std::numeric_limits<double>::infinity();
  const double side2 = side * side;
  const double sum2 = sum * sum;
  // A rectangle of area a is sum / side thick and a * side / sum long, so only the largest and
  // smallest can be worst. Areas 6 and 6 along side 4 give max(0.67, 1.5) = 1.5.
  return std::max(side2 * largest / sum2, sum2 / (side2 * smallest));
}

}  // namespace

std::vector<MapRect> squarify(std::span<const double> sizes, MapRect area) {
  std::vector<MapRect> rects(sizes.size(), MapRect{area.x, area.y, 0, 0});
  double total = 0;
  for (double size : sizes) total += std::max(0.0, size);
  if (total <= 0 || area.width <= 0 || area.height <= 0) return rects;
  const double scale = area.area() / total;

  MapRect free = area;
  size_t start = 0;
  while (start < sizes.size()) {
    // A row runs along the shorter side of what is left.
    const bool column = free.width >= free.height;
    const double side = column ? free.height : free.width;
    size_t end = start;
    double rowSum = 0;
    double largest = 0;
    double smallest = std::numeric_limits<double>::infinity();
    double best = std::numeric_limits<double>::infinity();
    while (end < sizes.size()) {
      const double scaled = std::max(0.0, sizes[end]) * scale;
      const double nextLargest = std::max(largest, scaled);
      const double nextSmallest = std::min(smallest, scaled);
      const double worst = worstRatio(nextLargest, nextSmallest, rowSum + scaled, side);
      // The first size is accepted unconditionally, so each pass consumes at least one. Sizes 6,
      // 6, 4, 3, 2, 2, 1 in a 6 by 4 area: the ratio goes from 2.67 to 1.5 with the second 6, but
      // the 4 would make it 4, so the row closes as a column 3 wide holding two rectangles 2 long.
      if (end > start && worst > best) break;
      best = worst;
      rowSum += scaled;
      largest = nextLargest;
      smallest = nextSmallest;
      ++end;
    }
    // The last row takes all that is left, so rounding leaves no sliver.
    const bool last = end == sizes.size();
    const double thickness = last ? (column ? free.width : free.height)
                                  : (side > 0 ? std::min(rowSum / side, column ? free.width : free.height) : 0);
    double offset = 0;
    for (size_t i = start; i < end; ++i) {
      const double scaled = std::max(0.0, sizes[i]) * scale;
      const double length = rowSum > 0 ? side * scaled / rowSum : 0;
      rects[i] = column ? MapRect{free.x, free.y + offset, thickness, length}
                        : MapRect{free.x + offset, free.y, length, thickness};
      offset += length;
    }
    if (column) {
      free.x += thickness;
      free.width = std::max(0.0, free.width - thickness);
    } else {
      free.y += thickness;
      free.height = std::max(0.0, free.height - thickness);
    }
    start = end;
  }
  return rects;
}

namespace {

class Layout {
 public:
  Layout(const TreemapOptions& options, std::vector<TreemapBlock>& blocks) : options_(options), blocks_(blocks) {}

  // Lays out the children of `folder` in `area`, then the levels inside them.
  void level(const Entry& folder, int parent, int depth, int top, MapRect area) {
    const double total = static_cast<double>(folder.bytes());
    if (area.width <= 0 || area.height <= 0 || total <= 0) return;
    const double minimumArea = options_.minimumSide * options_.minimumSide;
    // With 400 by 300 points for 1,200,000 bytes, a byte gets 0.1 point, so at the default minimum
    // side a child needs 30,625 bytes (3.0625 square points) for its own block.
    const double pointsPerByte = area.area() / total;

    std::vector<Entry> shown;
    std::vector<double> sizes;
    double shownBytes = 0;
    for (const Entry& child : folder.children()) {
      // The added 1 counts the "Other" block that may follow. Children cut off here stay in the
      // remainder.
      if (shown.size() >= options_.maximumChildren || blocks_.size() + shown.size() + 1 >= options_.maximumBlocks)
        break;
      const double bytes = static_cast<double>(std::max<int64_t>(0, child.bytes()));
      // Children come largest first: the first one too small ends the list.
      if (bytes * pointsPerByte < minimumArea) break;
      shown.push_back(child);
      sizes.push_back(bytes);
      shownBytes += bytes;
    }
    const double remainder = total - shownBytes;
    // A remainder of less than a point (a folder's own blocks) is not worth a block.
    const bool other = remainder * pointsPerByte >= 1.0;
    // Goes last even when it is larger than the children before it, so that rects[i] still matches
    // shown[i] and rects.back() is the remainder's.
    if (other) sizes.push_back(remainder);
    if (sizes.empty()) return;

    const std::vector<MapRect> rects = squarify(sizes, area);
    const size_t first = blocks_.size();
    for (size_t i = 0; i < shown.size(); ++i) {
      TreemapBlock block;
      block.rect = rects[i];
      block.entry = shown[i];
      block.bytes = shown[i].bytes();
      block.parent = parent;
      block.depth = depth;
      block.top = depth == 0 ? static_cast<int>(i) : top;
      blocks_.push_back(std::move(block));
    }
    if (other) {
      TreemapBlock block;
      block.rect = rects.back();
      block.bytes = static_cast<int64_t>(remainder);
      block.parent = parent;
      block.depth = depth;
      block.top = depth == 0 ? -1 : top;
      block.other = true;
      blocks_.push_back(std::move(block));
    }
    // With 3 levels, depths 0, 1 and 2 get blocks.
    if (depth + 1 >= options_.levels) return;
    for (size_t i = 0; i < shown.size(); ++i) {
      // This level's blocks are contiguous from `first`. They are reached by index because the
      // recursive call appends to blocks_, which may reallocate and would invalidate a reference.
      const size_t index = first + i;
      const Entry& child = shown[i];
      if (!child.directory() || child.unreadable() || child.children().empty()) continue;
      MapRect inner = blocks_[index].rect;
      inner.x += options_.padding;
      inner.y += options_.padding;
      inner.width -= 2 * options_.padding;
      inner.height -= 2 * options_.padding;
      // By default a block needs 48 by 22.5 points, padding included, to get a strip. One of 100
      // by 40 leaves 96 by 36 inside, then 96 by 21 below the strip.
      if (inner.width >= options_.labelMinimumWidth &&
          inner.height >= options_.labelHeight + 2 * options_.minimumSide) {
        inner.y += options_.labelHeight;
        inner.height -= options_.labelHeight;
        blocks_[index].labelStrip = true;
      }
      // Padding can make a thin block's inside negative; such a block stays undivided.
      if (inner.width < options_.minimumSide || inner.height < options_.minimumSide) continue;
      level(child, static_cast<int>(index), depth + 1, blocks_[index].top, inner);
    }
  }

 private:
  const TreemapOptions& options_;
  std::vector<TreemapBlock>& blocks_;
};

}  // namespace

std::vector<TreemapBlock> layoutTreemap(const Entry& folder, MapRect area, const TreemapOptions& options) {
  std::vector<TreemapBlock> blocks;
  if (!folder.valid()) return blocks;
  Layout(options, blocks).level(folder, -1, 0, 0, area);
  return blocks;
}

Cushion Cushion::with(const MapRect& rect, double height) const {
  Cushion next = *this;
  // A ridge 4h/w (x - x1)(x2 - x): zero at the edges, h in the middle.
  if (rect.width > 0) {
    const double x1 = rect.x, x2 = rect.x + rect.width;
    // Expanding the ridge gives the x and x^2 terms added here; its constant is dropped because
    // light() uses only slopes. The slope falls from 4h at x1 to -4h at x2 whatever the width: for
    // x 10 to 30 and h 0.5, a1 gains 4 and a2 loses 0.1, so the slope is 2, 0 and -2 at 10, 20 and
    // 30.
    next.a1 += 4 * height * (x1 + x2) / rect.width;
    next.a2 -= 4 * height / rect.width;
  }
  if (rect.height > 0) {
    const double y1 = rect.y, y2 = rect.y + rect.height;
    next.b1 += 4 * height * (y1 + y2) / rect.height;
    next.b2 -= 4 * height / rect.height;
  }
  return next;
}

double Cushion::light(double x, double y) const {
  // From the upper left and mostly from the front (y grows downwards).
  static const double kLength = std::sqrt(1.0 + 4.0 + 100.0);
  static const double lx = -1.0 / kLength, ly = -2.0 / kLength, lz = 10.0 / kLength;
  // The surface normal is (-dz/dx, -dz/dy, 1). Its cosine with the unit light vector is the
  // brightness, about 0.976 where the surface is flat.
  const double nx = -(2 * a2 * x + a1);
  const double ny = -(2 * b2 * y + b1);
  const double cosine = (nx * lx + ny * ly + lz) / std::sqrt(nx * nx + ny * ny + 1);
  return std::clamp(cosine, 0.0, 1.0);
}

std::vector<Cushion> treemapCushions(std::span<const TreemapBlock> blocks) {
  std::vector<Cushion> cushions(blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    const TreemapBlock& block = blocks[i];
    // A parent index that does not point backwards is treated as none, since that cushion would
    // not be computed yet.
    const Cushion base = block.parent >= 0 && static_cast<size_t>(block.parent) < i
                             ? cushions[static_cast<size_t>(block.parent)]
                             : Cushion{};
    // Ridge heights are 0.5, 0.375 and 0.28125 at depths 0, 1 and 2.
    cushions[i] = base.with(block.rect, 0.5 * std::pow(0.75, block.depth));
  }
  return cushions;
}

size_t treemapWorkEstimate(const Entry& folder, size_t limit) {
  if (!folder.valid()) return 0;
  size_t count = folder.children().size();
  for (const Entry& child : folder.children()) {
    // Once the limit is reached, further children cannot change the capped result.
    if (count >= limit) break;
    count += child.children().size();
  }
  return std::min(count, limit);
}

}  // namespace volmira
