// Every icon the window names exists and draws something.
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "model/ModelTypes.h"
#include "ui/SymbolIcon.h"

namespace volmira::testing {
namespace {

// Names used by the pages, rows, bars and sheets.
const char* const kUsedIcons[] = {
    "internaldrive", "doc.on.doc", "chart.line.uptrend.xyaxis", "arrow.uturn.backward", "list.bullet.rectangle",
    "slider.horizontal.3", "questionmark.circle", "hand.raised", "info.circle", "chevron.right", "chevron.left",
    "chevron.down", "folder", "folder.fill", "doc", "trash", "scissors", "clipboard", "xmark.circle",
    "xmark.circle.fill", "exclamationmark.triangle.fill", "exclamationmark.circle", "circle.fill", "checkmark",
    "magnifyingglass", "arrow.clockwise"};

int inkedPixels(const QString& name) {
  const ui::IconShape* shape = ui::iconShape(name);
  if (!shape) return 0;
  QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  ui::paintIcon(painter, *shape, QRectF(0, 0, 32, 32), Qt::black);
  painter.end();
  int inked = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 64 ? 1 : 0;
  return inked;
}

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
  ASSERT_FALSE(files.isEmpty());
  for (const QString& name : files) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_GT(inkedPixels(name), 12);
    // Nothing may fill the whole square: that would be an empty box.
    EXPECT_LT(inkedPixels(name), 32 * 32 * 9 / 10);
  }
  EXPECT_EQ(ui::iconShape(QStringLiteral("no.such.icon")), nullptr);
}

TEST(Icons, SvgSubsetCoversPathCommandsAndShapes) {
  struct Case {
    const char* svg;
    bool parses;
  };
  const Case cases[] = {
      {R"(<svg viewBox="0 0 20 20"><path d="M2 2L18 18"/></svg>)", true},
      {R"(<svg viewBox="0 0 20 20"><path d="M2 2h4v4H2zm8 8c1 1 2 2 3 3s1 2 2 2q1 1 2 2t1 1a3 3 0 1 1-2 2"/></svg>)", true},
      {R"(<svg viewBox="0 0 20 20"><path d="M2 2a1 1 0 001 1"/></svg>)", true},
      {R"(<svg viewBox="0 0 20 20"><circle cx="10" cy="10" r="5"/><rect x="1" y="1" width="3" height="3" rx="1"/></svg>)", true},
      {R"(<svg viewBox="0 0 20 20"><polyline points="1 1 5 5 9 1"/><polygon points="1,1 5,5 9,1"/></svg>)", true},
      {R"(<svg viewBox="0 0 20 20"><path d="M2 2 Y5"/></svg>)", false},
      {R"(<svg viewBox="0 0 20 20"><path d="L2 2"/></svg>)", false},
      {R"(<svg><path d="M2 2L3 3"/></svg>)", false},
      {R"(<svg viewBox="0 0 20 20"></svg>)", false},
      {R"(<svg viewBox="0 0 20 20"><path d="M2 2L3 3"/>)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.svg);
    EXPECT_EQ(ui::parseIconSvg(QByteArray(c.svg)).has_value(), c.parses);
  }
}

}  // namespace
}  // namespace volmira::testing
