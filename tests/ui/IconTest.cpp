// Every icon the window names exists and draws something.
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "model/ModelTypes.h"
#include "ui/SymbolIcon.h"

namespace volmira::testing {
namespace {

// Names used by the pages, rows, bars and sheets.
const char* const kUsedIcons[] = {"internaldrive",
                                  "doc.on.doc",
                                  "chart.line.uptrend.xyaxis",
                                  "arrow.uturn.backward",
                                  "list.bullet.rectangle",
                                  "slider.horizontal.3",
                                  "questionmark.circle",
                                  "hand.raised",
                                  "info.circle",
                                  "chevron.right",
                                  "chevron.left",
                                  "chevron.down",
                                  "folder",
                                  "folder.fill",
                                  "doc",
                                  "trash",
                                  "scissors",
                                  "clipboard",
                                  "xmark.circle",
                                  "xmark.circle.fill",
                                  "exclamationmark.triangle.fill",
                                  "exclamationmark.circle",
                                  "circle.fill",
                                  "checkmark",
                                  "magnifyingglass",
                                  "arrow.clockwise"};

// Counts the pixels whose alpha is above 64 of 255, so faint antialiased fringes are left out and
// colour plays no part. A null image has zero width and height and gives 0, so an icon that fails
// to render fails the minimum checks below.
int inkedPixels(const QImage& image) {
  int inked = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 64 ? 1 : 0;
  return inked;
}

int inkedPixels(const QString& name) { return inkedPixels(ui::renderIcon(name, 32, Qt::black)); }

// Page icons come from kLensPages, so a page added there is covered at once; a name used anywhere
// else must be added to kUsedIcons by hand.
TEST(Icons, EveryUsedNameIsAFileThatDraws) {
  const QStringList files = ui::iconNames();
  std::vector<QString> names;
  for (const char* name : kUsedIcons) names.push_back(QString::fromLatin1(name));
  for (const LensPageInfo& page : kLensPages) names.push_back(lensPageIcon(page.page));
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_TRUE(files.contains(name));
    EXPECT_GT(inkedPixels(name), 12);
  }
}

TEST(Icons, EveryFileInTheModuleParsesAndDraws) {
  const QStringList files = ui::iconNames();
  // With an empty list the loop below would run zero times and pass.
  ASSERT_FALSE(files.isEmpty());
  for (const QString& name : files) {
    SCOPED_TRACE(name.toStdString());
    // The count must land between 13 and 920, as 32 * 32 * 9 / 10 is 921 in integer arithmetic.
    EXPECT_GT(inkedPixels(name), 12);
    // Nothing may fill the whole square: that would be an empty box.
    EXPECT_LT(inkedPixels(name), 32 * 32 * 9 / 10);
  }
  EXPECT_FALSE(ui::iconAvailable(QStringLiteral("no.such.icon")));
}

TEST(Icons, DrawInTheItemsColourWithTheirWeight) {
  const QImage drawn = ui::renderIcon(QStringLiteral("folder"), 32, QColor(255, 0, 0));
  // A null image would leave the loops nothing to visit, and off would stay 0.
  ASSERT_FALSE(drawn.isNull());
  // In a premultiplied format, pure red at alpha 128 is stored with red near 128 and would miss
  // the 200 limit; ARGB32 holds the unscaled colour.
  const QImage red = drawn.convertToFormat(QImage::Format_ARGB32);
  int off = 0;
  for (int y = 0; y < red.height(); ++y)
    for (int x = 0; x < red.width(); ++x) {
      // fromRgba keeps the alpha; the QColor(QRgb) constructor drops it, and transparent
      // background would then count as opaque black.
      const QColor pixel = QColor::fromRgba(red.pixel(x, y));
      if (pixel.alpha() > 64 && (pixel.red() < 200 || pixel.green() > 30 || pixel.blue() > 30)) ++off;
    }
  EXPECT_EQ(off, 0) << "pixels in another colour";
  // A heavier stroke inks more.
  EXPECT_GT(inkedPixels(ui::renderIcon(QStringLiteral("folder"), 32, Qt::black, 1.5)),
            inkedPixels(ui::renderIcon(QStringLiteral("folder"), 32, Qt::black)) + 20);
  EXPECT_TRUE(ui::renderIcon(QStringLiteral("no.such.icon"), 32, Qt::black).isNull());
}

}  // namespace
}  // namespace volmira::testing
