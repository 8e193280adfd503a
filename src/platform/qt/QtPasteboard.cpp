/*
 * Puts file URLs or text on the clipboard and keeps a change count fed from two places:
 * replaceWith adds one for its own write, and clipboardChanged adds one for a notice it cannot
 * match to that write. writing_ covers notices delivered during the write, written_ those that
 * come later.
 */
#include "platform/qt/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QList>
#include <QMimeData>
#include <QUrl>

#include "platform/qt/FileUrls.h"

namespace volmira::platform {

QtPasteboard::QtPasteboard() {
  QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &context_, [this] { clipboardChanged(); });
}

QtPasteboard::~QtPasteboard() = default;

void QtPasteboard::clipboardChanged() {
  if (writing_) return;
  // Still our data: a late notice of our own write.
  if (written_ && QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard) == written_.data()) return;
  ++count_;
}

bool QtPasteboard::writeFilePaths(const std::vector<std::string>& paths) {
  QList<QUrl> urls;
  urls.reserve(static_cast<qsizetype>(paths.size()));
  for (const std::string& path : paths) {
    QUrl url = fileUrlFromPath(path);
    // One bad path fails the whole write before the clipboard is touched, so a partial list is
    // never written.
    if (!url.isValid()) return false;
    urls.append(url);
  }
  auto* data = new QMimeData;
  data->setUrls(urls);
  return replaceWith(data);
}

bool QtPasteboard::writeText(const std::string& text) {
  auto* data = new QMimeData;
  data->setText(QString::fromStdString(text));
  return replaceWith(data);
}

bool QtPasteboard::replaceWith(QMimeData* data) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  writing_ = true;
  // Replacing the data clears everything that was there before.
  clipboard->setMimeData(data, QClipboard::Clipboard);  // the clipboard owns `data` from here
  writing_ = false;
  // The guarded pointer turns null once the data is deleted, so a later object at the same address
  // is not taken for ours.
  written_ = data;
  ++count_;
  // setMimeData returns nothing, so success is found by reading back. The count has grown even
  // when this is false.
  return clipboard->mimeData(QClipboard::Clipboard) == data;
}

std::vector<std::string> QtPasteboard::readFilePaths() {
  std::vector<std::string> paths;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (auto path = pathFromFileUrl(url)) paths.push_back(std::move(*path));
  }
  return paths;
}

int64_t QtPasteboard::changeCount() { return count_; }

}  // namespace volmira::platform
