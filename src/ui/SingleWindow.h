#pragma once
// One Volmira window per state folder: the first takes the folder's lock for
// its life and listens on a local socket; a second finds the lock taken,
// asks the first to come to the front and exits.
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <string>

class QLocalServer;
#include <QWindow>

namespace volmira::ui {

class SingleWindow : public QObject {
  Q_OBJECT
 public:
  enum class Start {
    first,        // this process holds the lock (or there is no folder to lock): open the window
    handedOver,   // another window holds it and was asked to come to the front
    alreadyOpen,  // another process holds it and could not be reached
  };

  explicit SingleWindow(QObject* parent = nullptr);
  ~SingleWindow() override;

  // Takes the lock of `stateFolder` before anything reads its journal.
  Start start(const std::string& stateFolder);
  // The window a later start brings to the front.
  void setWindow(QWindow* window) { window_ = window; }

  // The local socket's name for `stateFolder`: in the user's runtime folder
  // when there is one, else a name private to the user in the temporary folder.
  static QString socketName(const std::string& stateFolder);

 private:
  void raise();

  std::unique_ptr<QLocalServer> server_;
  QPointer<QWindow> window_;
};

}  // namespace volmira::ui
