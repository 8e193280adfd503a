/*
 * Turns one callback-style request for a folder into signals for a dialog and sends the dialog's
 * answer back through the stored callback, which also marks whether a request is open.
 */
#include "ui/QmlFolderChooser.h"

namespace volmira::ui {

QmlFolderChooser::QmlFolderChooser(QObject* parent) : QObject(parent) {}

QmlFolderChooser::~QmlFolderChooser() = default;

void QmlFolderChooser::choose(const std::string& startDirectory, const std::string& prompt, bool allowFiles,
                              std::function<void(std::optional<std::string>)> done) {
  finish(std::nullopt);
  done_ = std::move(done);
  emit openChanged();
  emit requested(QUrl::fromLocalFile(QString::fromStdString(startDirectory)), QString::fromStdString(prompt),
                 allowFiles);
}

void QmlFolderChooser::accept(const QUrl& chosen) {
  if (!chosen.isLocalFile()) {
    finish(std::nullopt);
    return;
  }
  finish(chosen.toLocalFile().toStdString());
}

void QmlFolderChooser::reject() { finish(std::nullopt); }

// The callback is moved out and cleared before it runs, so open() is already false inside it.
void QmlFolderChooser::finish(std::optional<std::string> chosen) {
  if (!done_) return;
  auto done = std::move(done_);
  done_ = nullptr;
  emit openChanged();
  done(std::move(chosen));
}

}  // namespace volmira::ui
