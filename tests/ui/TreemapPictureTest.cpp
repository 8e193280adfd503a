// The treemap's picture: siblings never share a colour, labels lose their end
// and never their middle, and the painted map in light and dark (cushions,
// the dark palette, the hatch over a shared part).
#include <QFontMetricsF>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/TreemapItem.h"

namespace volmira::ui {
namespace {

Entry file(const std::string& path, int64_t bytes) {
  EntryFields fields;
  fields.path = path;
  fields.bytes = bytes;
  return Entry(std::move(fields));
}

Entry folder(const std::string& path, std::vector<Entry> children) {
  std::stable_sort(children.begin(), children.end(),
                   [](const Entry& a, const Entry& b) { return a.bytes() > b.bytes(); });
  int64_t bytes = 0;
  for (const Entry& child : children) bytes += child.bytes();
  return Entry(path, "", bytes, true, std::move(children), false);
}

// Folders of even and uneven files, one level inside another.
Entry fixture(int files) {
  std::vector<Entry> top;
  for (int f = 0; f < 6; ++f) {
    std::vector<Entry> inner;
    for (int i = 0; i < files; ++i)
      inner.push_back(file("/m/d" + std::to_string(f) + "/f" + std::to_string(i), 1000 + (i % 7) * 300));
    top.push_back(folder("/m/d" + std::to_string(f), std::move(inner)));
  }
  for (int i = 0; i < files; ++i) top.push_back(file("/m/g" + std::to_string(i), 2000));
  return folder("/m", std::move(top));
}

TEST(TreemapPalette, SiblingsOfOneLevelNeverShareAColourInEitherAppearance) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const TreemapPalette palette = treemapPalette(dark);
    for (int count : {8, 12, 40, 300}) {
      const Entry root = fixture(count);
      const std::vector<TreemapBlock> blocks = layoutTreemap(root, {0, 0, 2400, 1600});
      const std::vector<QColor> colors = treemapColors(blocks, palette);
      std::map<int, std::set<QRgb>> byParent;
      std::map<int, int> siblings;
      for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].other) continue;
        byParent[blocks[i].parent].insert(colors[i].rgb());
        ++siblings[blocks[i].parent];
      }
      for (const auto& [parent, seen] : byParent)
        EXPECT_EQ(seen.size(), static_cast<size_t>(siblings[parent])) << count << " files, parent " << parent;
    }
    // The dark palette is darker than the light one, hue for hue.
    const TreemapPalette light = treemapPalette(false);
    for (size_t i = 0; i < palette.base.size() && dark; ++i)
      EXPECT_LT(palette.base[i].valueF(), light.base[i].valueF()) << i;
  }
}

TEST(TreemapLabels, LoseTheirEndNeverTheirMiddleAndTakeTwoLinesWhereTheyFit) {
  QFont font;
  font.setPixelSize(11);
  const QFontMetricsF metrics(font);
  const double line = std::ceil(metrics.height());
  const QString name = QStringLiteral("com.apple.SharedFrameworks.Helpers");
  const QString size = QStringLiteral("12.4 MB");
  struct Case {
    double width, height;
    bool twoLines;
    bool withSize;
  };
  const std::vector<Case> cases = {
      {400, line, false, true},        // wide: all of it, the size beside it
      {90, line, false, false},        // narrow: the start of the name only
      {90, 2 * line + 2, true, true},  // narrow and tall: the size below
      {metrics.horizontalAdvance(size) + 70, line, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    const TreemapLabel label = treemapLabel(name, size, QSizeF(c.width, c.height), metrics, true);
    ASSERT_FALSE(label.name.isEmpty());
    EXPECT_EQ(label.twoLines, c.twoLines);
    EXPECT_EQ(!label.size.isEmpty(), c.withSize);
    const QString kept = label.name.endsWith(QChar(0x2026)) ? label.name.chopped(1) : label.name;
    EXPECT_TRUE(name.startsWith(kept)) << label.name.toStdString() << " is not the start of the name";
    EXPECT_LE(metrics.horizontalAdvance(label.name), c.width + 0.5);
  }
  // Too small for a start of the name: no label at all.
  EXPECT_TRUE(treemapLabel(name, size, QSizeF(12, line), metrics, true).name.isEmpty());
  EXPECT_TRUE(treemapLabel(name, size, QSizeF(300, line - 2), metrics, true).name.isEmpty());
}

// The map as the software renderer shows it, in light and dark.
TEST(TreemapPicture, IsShadedAsCushionsInBothAppearancesWithTheSharedPartHatched) {
  const Entry sharedFile = file("/p/shared", 300'000);
  std::vector<Entry> children = {file("/p/big", 600'000), sharedFile, file("/p/small", 100'000)};
  const Entry root = folder("/p", std::move(children));
  // The shared file frees nothing known; the rest all of their bytes.
  auto figures = std::make_shared<const FreeableFigures>(
      root, std::vector<std::pair<const void*, Freeable>>{{sharedFile.key(), Freeable{}}}, false);
  double lightMean = 0;
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    TreemapStyle style;
    style.palette = treemapPalette(dark);
    style.font.setPixelSize(11);
    style.figures = figures;
    const TreemapPicture picture = paintTreemap(root, QSizeF(600, 300), 1.0, style, true);
    ASSERT_EQ(picture.blocks.size(), 3u);
    const QImage& image = picture.image;
    const auto rectOf = [&](const char* path) {
      for (const TreemapBlock& block : picture.blocks)
        if (block.entry.path() == path) return block.rect;
      return MapRect{};
    };
    // A cushion: its shade changes across the block, darkest at an edge turned from the light.
    const MapRect big = rectOf("/p/big");
    const int midY = int(big.y + big.height * 0.6);
    const QColor middle = image.pixelColor(int(big.x + big.width / 2), midY);
    const QColor nearBottomRight = image.pixelColor(int(big.x + big.width - 3), int(big.y + big.height - 3));
    EXPECT_GT(middle.valueF(), nearBottomRight.valueF() + 0.08);
    // The shared file: hatched lines over its whole block, which a plain cushion has not.
    const MapRect shared = rectOf("/p/shared");
    std::set<QRgb> row;
    for (int x = int(shared.x + 4); x < int(shared.x + 44); ++x)
      row.insert(image.pixelColor(x, int(shared.y + shared.height / 2)).rgb() & 0xF0F0F0);
    EXPECT_GE(row.size(), 3u) << "no hatch";
    double mean = 0;
    for (int y = 0; y < image.height(); y += 4)
      for (int x = 0; x < image.width(); x += 4) mean += image.pixelColor(x, y).valueF();
    if (!dark) {
      lightMean = mean;
    } else {
      EXPECT_LT(mean, lightMean * 0.95) << "dark mode keeps the light tints";
    }
    image.save(QString::fromStdString(std::string(::testing::TempDir()) +
                                      (dark ? "/treemap-dark.png" : "/treemap-light.png")));
  }
}

}  // namespace
}  // namespace volmira::ui

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
