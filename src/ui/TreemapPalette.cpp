#include "ui/TreemapPalette.h"

#include <algorithm>

namespace volmira::ui {

namespace {

QColor mixed(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(static_cast<float>(a.redF() * (1 - t) + b.redF() * t),
                          static_cast<float>(a.greenF() * (1 - t) + b.greenF() * t),
                          static_cast<float>(a.blueF() * (1 - t) + b.blueF() * t));
}

// 0, +1, -1, +2, -2, …
int alternating(int step) { return step % 2 == 1 ? (step + 1) / 2 : -(step / 2); }

// Variation `k` of `base`: k = 0 is the base kept within the middle range; each k up to 9 * 7 * 5 - 1
// moves hue, value or saturation by a different combination of steps, each
// step large enough to survive eight-bit channels.
QColor variation(const QColor& base, int k) {
  k = std::max(0, k);
  constexpr int kHues = 9, kValues = 7, kSaturations = 5;
  k %= kHues * kValues * kSaturations;
  const int hueStep = alternating(k % kHues);
  const int valueStep = alternating((k / kHues) % kValues);
  const int saturationStep = alternating(k / (kHues * kValues));
  float h = 0, s = 0, v = 0;
  base.getHsvF(&h, &s, &v);
  if (h < 0) h = 0;  // a grey has no hue; value and saturation still vary
  float hue = h + static_cast<float>(hueStep) * 6.0f / 360.0f;
  hue -= static_cast<float>(static_cast<int>(hue));
  if (hue < 0) hue += 1;
  // Kept away from the ends, so that steps are never clipped into one another.
  const float value = std::clamp(v, 0.32f, 0.82f) + static_cast<float>(valueStep) * 0.055f;
  const float saturation = std::clamp(s, 0.30f, 0.78f) + static_cast<float>(saturationStep) * 0.08f;
  return QColor::fromHsvF(hue, saturation, value);
}

}  // namespace

TreemapPalette treemapPalette(bool dark) {
  TreemapPalette palette;
  palette.dark = dark;
  // Twelve hues in an order that puts far hues next to each other.
  static const char* const kLight[] = {"#4C8DDB", "#E5953A", "#55B49A", "#9A70D4", "#D9677F", "#74B85A",
                                       "#4DB3D8", "#D1B446", "#7077D8", "#C97A4E", "#5FA6A0", "#C56BC0"};
  static const char* const kDark[] = {"#2F6AB0", "#B86E1F", "#2F8A71", "#7450AE", "#A94258", "#4F8C38",
                                      "#2D87AA", "#A08826", "#4C53B0", "#9B5632", "#3D7D78", "#96468F"};
  for (const char* name : dark ? kDark : kLight) palette.base.emplace_back(QLatin1String(name));
  palette.rest = dark ? QColor(0x4E, 0x63, 0x7A) : QColor(0x86, 0x9E, 0xBA);
  palette.other = dark ? QColor(0x5C, 0x5C, 0x61) : QColor(0xAE, 0xAE, 0xB3);
  return palette;
}

QColor topLevelColor(const TreemapPalette& palette, int index) {
  if (palette.base.empty()) return palette.other;
  const int count = static_cast<int>(palette.base.size());
  index = std::max(0, index);
  if (index < count) return palette.base[static_cast<size_t>(index)];
  return variation(palette.rest, index - count + 1);
}

QColor nestedColor(const TreemapPalette& palette, const QColor& parent, int index) {
  // Light: one step towards white. Dark: one step towards the window, so that
  // nesting stays dark rather than fading to pastel.
  const QColor level = palette.dark ? mixed(parent, QColor(0x16, 0x16, 0x18), 0.16) : mixed(parent, Qt::white, 0.26);
  return variation(level, std::max(0, index));
}

QColor nestedOtherColor(const TreemapPalette& palette, const QColor& parent) {
  return mixed(mixed(parent, palette.other, 0.6), palette.dark ? QColor(0x16, 0x16, 0x18) : QColor(Qt::white), 0.15);
}

}  // namespace volmira::ui
