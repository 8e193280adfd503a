// The window's contract: every property of the model reaches the window with
// its change signal, plain values through the BrowserModel singleton, the rest
// through a property of AppModel that its signal refreshes; and every value
// has a type qmllint follows, so the QML that reads it is checked.
#include <gtest/gtest.h>

#include <QMetaProperty>
#include <QSignalSpy>

#include <algorithm>
#include <iterator>

#include "ModelFixture.h"
#include "PageHarness.h"
#include "model/AccessCheck.h"
#include "model/Duplicates.h"
#include "model/Inspection.h"
#include "model/Navigation.h"
#include "model/ScanFiles.h"
#include "model/ScanSession.h"
#include "model/Transfers.h"
#include "model/TrashOperations.h"
#include "model/UsageReporting.h"

namespace volmira::testing {
namespace {

// The window reads these through list models and view adaptors, not as properties.
constexpr std::string_view kNotShownAsProperties[] = {"searchResults", "duplicateGroups", "snapshots", "operations",
                                                      "cleanupReports"};

bool plainForQml(const QMetaProperty& property) {
  if (property.isEnumType()) return true;
  switch (property.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::Double:
    case QMetaType::QString:
      return true;
    default:
      return false;
  }
}

// The bridge's properties that the signal of this name refreshes.
QStringList bridgePropertiesNotifiedBy(const QMetaObject& bridge, const QByteArray& signalName) {
  QStringList names;
  for (int i = bridge.propertyOffset(); i < bridge.propertyCount(); ++i) {
    const QMetaProperty property = bridge.property(i);
    if (property.hasNotifySignal() && property.notifySignal().name() == signalName) names << property.name();
  }
  return names;
}

TEST(ModelProperties, EachReachesTheWindowWithItsChangeSignal) {
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  PageHarness harness(model);
  ui::ModelBridge& bridge = harness.bridge();
  const QMetaObject& modelMeta = *model.metaObject();
  const QMetaObject& bridgeMeta = *bridge.metaObject();

  for (int i = modelMeta.propertyOffset(); i < modelMeta.propertyCount(); ++i) {
    const QMetaProperty property = modelMeta.property(i);
    const std::string_view name = property.name();
    SCOPED_TRACE(property.name());
    if (std::find(std::begin(kNotShownAsProperties), std::end(kNotShownAsProperties), name) !=
        std::end(kNotShownAsProperties))
      continue;
    ASSERT_TRUE(property.isReadable());
    ASSERT_TRUE(property.hasNotifySignal()) << "no change signal: the window would never refresh it";
    const QMetaMethod signal = property.notifySignal();
    if (plainForQml(property)) {
      EXPECT_LT(bridgeMeta.indexOfProperty(property.name()), 0) << "the window reads it from BrowserModel";
      continue;
    }
    // A value the bridge converts: one of its properties follows the model's signal.
    EXPECT_FALSE(bridgePropertiesNotifiedBy(bridgeMeta, signal.name()).isEmpty())
        << "neither plain nor converted by AppModel";
    const int bridgeSignal = bridgeMeta.indexOfSignal(signal.methodSignature().constData());
    ASSERT_GE(bridgeSignal, 0);
    QSignalSpy passedOn(&bridge, QByteArray("2" + signal.methodSignature()).constData());
    ASSERT_TRUE(signal.invoke(&model, Qt::DirectConnection));
    EXPECT_GE(passedOn.count(), 1) << "AppModel does not pass the signal on";
  }
}

// qmllint 6.4 knows no 64-bit integer: a line reading one could only pass with its type check off, and a typo
// on it would pass too. Counters and sizes reach QML as double, exact below 2^53.
TEST(ModelProperties, NoneIsA64BitIntegerThatQmllintCannotType) {
  for (const QMetaObject* meta :
       {&BrowserModel::staticMetaObject, &ui::ModelBridge::staticMetaObject, &ui::EntryValue::staticMetaObject}) {
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
      const QMetaProperty property = meta->property(i);
      const int type = property.metaType().id();
      EXPECT_TRUE(type != QMetaType::LongLong && type != QMetaType::ULongLong)
          << meta->className() << "::" << property.name() << " is " << property.typeName();
    }
  }
}

TEST(ModelProperties, TheWindowsEngineHasTheModelAsItsSingleton) {
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("pages/HelpPage.qml")));
  QQmlEngine* engine = qmlEngine(harness.page());
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->singletonInstance<BrowserModel*>(qmlTypeId("Volmira", 1, 0, "BrowserModel")), &model);
}

// QML calls the operations where they live: each family the window names is
// that model's own, and stays the model's when the engine goes (the model
// outlives the harness here, so a family the engine deleted would be freed twice).
TEST(ModelProperties, TheWindowsEngineReachesTheModelsFamilies) {
  ModelFixture fixture;
  BrowserModel& model = fixture.makeModel();
  PageHarness harness(model);
  ASSERT_TRUE(harness.load(QStringLiteral("pages/HelpPage.qml")));
  QQmlEngine* engine = qmlEngine(harness.page());
  ASSERT_NE(engine, nullptr);
  const struct {
    const char* name;
    QObject* family;
  } cases[] = {
      {"Navigation", &model.navigation()},
      {"ScanSession", &model.scanSession()},
      {"AccessCheck", &model.accessCheck()},
      {"Duplicates", &model.duplicates()},
      {"TrashOperations", &model.trashOperations()},
      {"Transfers", &model.transfers()},
      {"Inspection", &model.inspection()},
      {"UsageReporting", &model.usageReporting()},
      {"ScanFiles", &model.scanFiles()},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const int type = qmlTypeId("Volmira", 1, 0, test.name);
    ASSERT_GE(type, 0);
    EXPECT_EQ(engine->singletonInstance<QObject*>(type), test.family);
    EXPECT_EQ(QJSEngine::objectOwnership(test.family), QJSEngine::CppOwnership);
  }
}

}  // namespace
}  // namespace volmira::testing
