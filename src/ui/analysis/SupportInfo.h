#pragma once
// Configured values the Help page and the privacy sheet show: the support
// address and whether usage reporting has a valid endpoint in this build.
#include <QUrl>

#include "ui/analysis/ModelAdaptor.h"

namespace volmira::ui {

class SupportInfo : public volmira::ui::ModelAdaptor {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString supportEmail READ supportEmail NOTIFY configurationChanged)
  // "mailto:" URL of the address; empty when no address is configured.
  Q_PROPERTY(QUrl mailtoUrl READ mailtoUrl NOTIFY configurationChanged)
  Q_PROPERTY(bool usageConnected READ usageConnected NOTIFY configurationChanged)

 public:
  using ModelAdaptor::ModelAdaptor;

  QString supportEmail() const;
  QUrl mailtoUrl() const;
  bool usageConnected() const;

 signals:
  void configurationChanged();
};

}  // namespace volmira::ui
