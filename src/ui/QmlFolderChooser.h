#pragma once
// The folder chooser of the window: each request is handed to the QML folder
// dialog, which answers with accept() or reject().
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QUrl>

#include "platform/Services.h"

namespace volmira::ui {

class QmlFolderChooser : public QObject, public platform::FolderChooser {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(bool open READ open NOTIFY openChanged)

 public:
  explicit QmlFolderChooser(QObject* parent = nullptr);
  ~QmlFolderChooser() override;

  // A request made while another one is open cancels the older one.
  void choose(const std::string& startDirectory, const std::string& prompt, bool allowFiles,
              std::function<void(std::optional<std::string>)> done) override;
  bool open() const { return static_cast<bool>(done_); }

  // The dialog's answers; each ends the open request (later calls do nothing).
  Q_INVOKABLE void accept(const QUrl& chosen);
  Q_INVOKABLE void reject();

 signals:
  // `prompt` is the confirm button's title.
  void requested(const QUrl& startFolder, const QString& prompt, bool allowFiles);
  void openChanged();

 private:
  void finish(std::optional<std::string> chosen);
  std::function<void(std::optional<std::string>)> done_;
};

}  // namespace volmira::ui
