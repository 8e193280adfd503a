// The treemap's geometry: rectangles tile their parent, areas follow sizes,
// and children too small to see are gathered into one "Other" per parent.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/Treemap.h"

namespace volmira {
namespace {

Entry file(const std::string& path, int64_t bytes) { return Entry(path, "", bytes, false, {}, false); }

// A folder of `children` (sorted largest first, as scans give them) plus `own` bytes.
Entry folder(const std::string& path, std::vector<Entry> children, int64_t own = 0) {
  std::stable_sort(children.begin(), children.end(),
                   [](const Entry& a, const Entry& b) { return a.bytes() > b.bytes(); });
  int64_t bytes = own;
  for (const Entry& child : children) bytes += child.bytes();
  return Entry(path, "", bytes, true, std::move(children), false);
}

constexpr double kEpsilon = 1e-6;

bool inside(const MapRect& inner, const MapRect& outer) {
  return inner.x >= outer.x - kEpsilon && inner.y >= outer.y - kEpsilon &&
         inner.x + inner.width <= outer.x + outer.width + kEpsilon &&
         inner.y + inner.height <= outer.y + outer.height + kEpsilon;
}

bool overlap(const MapRect& a, const MapRect& b) {
  return a.x + a.width > b.x + kEpsilon && b.x + b.width > a.x + kEpsilon && a.y + a.height > b.y + kEpsilon &&
         b.y + b.height > a.y + kEpsilon;
}

TEST(Squarify, TilesTheAreaWithProportionalNearSquareRectangles) {
  struct Case {
    const char* name;
    std::vector<double> sizes;
    MapRect area;
    double worstAspect;  // the longest side over the shortest, at most
  };
  const std::vector<Case> cases = {
      {"one", {5}, {0, 0, 300, 100}, 3.01},
      {"equal in a square", {1, 1, 1, 1}, {10, 20, 200, 200}, 1.01},
      {"the classic example", {6, 6, 4, 3, 2, 2, 1}, {0, 0, 600, 400}, 3.0},
      {"one large, many small", {1000, 10, 10, 10, 10, 10, 10, 10, 10, 10}, {0, 0, 400, 250}, 3.0},
      {"tall area", {8, 4, 2, 1, 1}, {0, 0, 60, 500}, 4.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<MapRect> rects = squarify(c.sizes, c.area);
    ASSERT_EQ(rects.size(), c.sizes.size());
    double total = 0;
    for (double size : c.sizes) total += size;
    double covered = 0;
    for (size_t i = 0; i < rects.size(); ++i) {
      EXPECT_TRUE(inside(rects[i], c.area)) << i;
      EXPECT_NEAR(rects[i].area() / c.area.area(), c.sizes[i] / total, 1e-9) << i;
      const double aspect = std::max(rects[i].width, rects[i].height) / std::min(rects[i].width, rects[i].height);
      EXPECT_LE(aspect, c.worstAspect) << i;
      for (size_t j = 0; j < i; ++j) EXPECT_FALSE(overlap(rects[i], rects[j])) << i << " and " << j;
      covered += rects[i].area();
    }
    EXPECT_NEAR(covered, c.area.area(), 1e-6);
  }
  // Nothing to divide gives empty rectangles, not a division by zero.
  for (const MapRect& rect : squarify(std::vector<double>{0, 0}, {0, 0, 100, 100})) EXPECT_EQ(rect.area(), 0);
}

// Three levels of folders and a crowd of tiny files at every level.
Entry fixture() {
  auto crowd = [](const std::string& at, int count, int64_t bytes) {
    std::vector<Entry> files;
    for (int i = 0; i < count; ++i) files.push_back(file(at + "/tiny" + std::to_string(i), bytes));
    return files;
  };
  auto withCrowd = [&](const std::string& path, std::vector<Entry> children, int count) {
    std::vector<Entry> all = crowd(path, count, 100);
    for (Entry& child : children) all.push_back(std::move(child));
    return folder(path, std::move(all), 4096);
  };
  std::vector<Entry> top;
  for (int a = 0; a < 3; ++a) {
    const std::string pa = "/root/a" + std::to_string(a);
    std::vector<Entry> middle;
    for (int b = 0; b < 3; ++b) {
      const std::string pb = pa + "/b" + std::to_string(b);
      std::vector<Entry> inner;
      for (int c = 0; c < 3; ++c) {
        const std::string pc = pb + "/c" + std::to_string(c);
        inner.push_back(folder(pc, {file(pc + "/f", (c + 1) * 3'000'000), file(pc + "/g", 1'000'000)}));
      }
      middle.push_back(withCrowd(pb, std::move(inner), 30));
    }
    middle.push_back(file(pa + "/big.dat", 20'000'000 * (a + 1)));
    top.push_back(withCrowd(pa, std::move(middle), 40));
  }
  return withCrowd("/root", std::move(top), 500);
}

TEST(TreemapLayout, NestsBlocksInsideTheirParentsWithAreasThatFollowTheirSizes) {
  const Entry root = fixture();
  const MapRect area{0, 0, 900, 300};
  const std::vector<TreemapBlock> blocks = layoutTreemap(root, area);
  ASSERT_FALSE(blocks.empty());

  // Siblings share the parent's inner area in proportion to their bytes.
  std::map<int, std::vector<size_t>> siblings;
  int deepest = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const TreemapBlock& block = blocks[i];
    siblings[block.parent].push_back(i);
    deepest = std::max(deepest, block.depth);
    if (block.parent < 0) {
      EXPECT_TRUE(inside(block.rect, area)) << i;
      EXPECT_EQ(block.depth, 0);
    } else {
      ASSERT_LT(block.parent, static_cast<int>(i)) << "parents come first";
      const TreemapBlock& parent = blocks[static_cast<size_t>(block.parent)];
      EXPECT_TRUE(inside(block.rect, parent.rect)) << i;
      EXPECT_EQ(block.depth, parent.depth + 1);
      EXPECT_EQ(block.top, parent.top) << "keeps the colour of its top-level block";
    }
  }
  EXPECT_EQ(deepest, 2) << "the children and two levels inside them";
  for (const auto& [parent, members] : siblings) {
    const int64_t parentBytes = parent < 0 ? root.bytes() : blocks[static_cast<size_t>(parent)].bytes;
    double shared = 0;
    int64_t bytes = 0;
    for (size_t i : members) shared += blocks[i].rect.area(), bytes += blocks[i].bytes;
    // Only a remainder under one point may be left out of a parent's blocks.
    EXPECT_NEAR(static_cast<double>(bytes), static_cast<double>(parentBytes), static_cast<double>(parentBytes) * 0.001);
    for (size_t i : members) {
      const double expected = static_cast<double>(blocks[i].bytes) / static_cast<double>(bytes);
      EXPECT_NEAR(blocks[i].rect.area() / shared, expected, 0.01 * expected + 1e-9) << "block " << i;
      for (size_t j : members) {
        if (j < i) {
          EXPECT_FALSE(overlap(blocks[i].rect, blocks[j].rect)) << i << " and " << j;
        }
      }
    }
  }
}

TEST(TreemapLayout, GathersTinyBlocksIntoOneOtherPerParent) {
  const Entry root = fixture();
  TreemapOptions options;
  const std::vector<TreemapBlock> blocks = layoutTreemap(root, {0, 0, 900, 300}, options);
  std::map<int, int> others;
  for (const TreemapBlock& block : blocks) {
    if (block.other) {
      ++others[block.parent];
      EXPECT_FALSE(block.entry.valid());
      EXPECT_EQ(block.top, block.parent < 0 ? -1 : blocks[static_cast<size_t>(block.parent)].top);
      continue;
    }
    EXPECT_GE(block.rect.area(), options.minimumSide * options.minimumSide - 1e-6) << block.entry.path();
    EXPECT_EQ(block.entry.path().find("/tiny"), std::string::npos) << block.entry.path() << " should be in Other";
  }
  for (const auto& [parent, count] : others) EXPECT_EQ(count, 1) << "parent " << parent;
  // The root's 500 tiny files and each folder's own blocks make one "Other" at the top.
  EXPECT_EQ(others.count(-1), 1u);

  // 100,000 files too small to show (under two points): a single block, and far fewer looked at.
  std::vector<Entry> many;
  for (int i = 0; i < 100'000; ++i) many.push_back(file("/wide/f" + std::to_string(i), 512));
  const Entry wide = folder("/wide", std::move(many));
  const std::vector<TreemapBlock> gathered = layoutTreemap(wide, {0, 0, 500, 240});
  ASSERT_EQ(gathered.size(), 1u);
  EXPECT_TRUE(gathered[0].other);
  EXPECT_EQ(gathered[0].bytes, wide.bytes());
  EXPECT_EQ(treemapWorkEstimate(wide, 5000), 5000u);
}

// Small files stay blocks down to about two points, so a folder of 100,000
// files in a large map shows each of them; below that they join "Other".
TEST(TreemapLayout, DrawsBlocksDownToAboutTwoPoints) {
  struct Case {
    double width, height;
    bool eachShown;
  };
  // 100,000 equal files: 4.3 square points each in 1080 x 400, 1.2 in 600 x 200.
  const std::vector<Case> cases = {{1080, 400, true}, {600, 200, false}};
  std::vector<Entry> many;
  for (int i = 0; i < 100'000; ++i) many.push_back(file("/wide/f" + std::to_string(i), 4096));
  const Entry wide = folder("/wide", std::move(many));
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    const TreemapOptions options;
    const std::vector<TreemapBlock> blocks = layoutTreemap(wide, {0, 0, c.width, c.height}, options);
    size_t files = 0;
    for (const TreemapBlock& block : blocks) {
      if (block.other) continue;
      ++files;
      EXPECT_GE(block.rect.area(), options.minimumSide * options.minimumSide - 1e-6);
    }
    EXPECT_EQ(files, c.eachShown ? 100'000u : 0u);
  }
  EXPECT_LE(TreemapOptions{}.minimumSide, 2.0);
}

TEST(TreemapLayout, KeepsWithinTheBlockLimit) {
  std::vector<Entry> children;
  for (int i = 0; i < 2000; ++i) children.push_back(file("/even/f" + std::to_string(i), 1'000'000));
  const Entry even = folder("/even", std::move(children));
  TreemapOptions options;
  options.maximumBlocks = 300;
  const std::vector<TreemapBlock> blocks = layoutTreemap(even, {0, 0, 2000, 2000}, options);
  EXPECT_LE(blocks.size(), options.maximumBlocks);
  EXPECT_TRUE(blocks.back().other) << "the rest is still shown, as Other";
}

}  // namespace
}  // namespace volmira
