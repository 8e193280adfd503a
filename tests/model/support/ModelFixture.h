#pragma once
// A model on a fixture home: HOME, XDG folders and the system roots point at a
// temporary folder; the real Trash (freedesktop, under the fixture's
// XDG_DATA_HOME) and clipboard; scripted chooser, opener, poster and keys.
#include <QCoreApplication>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "model/BrowserModel.h"
#include "platform/qt/ScriptedFolderChooser.h"

namespace volmira::testing {

// Preferences kept in memory.
class MemoryPreferences final : public platform::Preferences {
 public:
  std::map<std::string, std::string> texts;
  std::map<std::string, bool> booleans;
  std::optional<std::string> text(const std::string& key) override;
  std::optional<bool> boolean(const std::string& key) override;
  void setText(const std::string& key, const std::string& value) override { texts[key] = value; }
  void setBoolean(const std::string& key, bool value) override { booleans[key] = value; }
  void remove(const std::string& key) override {
    texts.erase(key);
    booleans.erase(key);
  }
};

class RecordingPoster final : public platform::HttpsPoster {
 public:
  struct Request {
    std::string url;
    std::map<std::string, std::string> headers;
    std::string body;
    int timeoutSeconds;
  };
  std::vector<Request> requests;
  void post(const std::string& url, const std::map<std::string, std::string>& headers, const std::string& body,
            int timeoutSeconds) override {
    requests.push_back({url, headers, body, timeoutSeconds});
  }
};

class RecordingOpener final : public platform::UrlOpener {
 public:
  bool succeed = true;
  std::vector<std::string> opened;
  bool open(const std::string& url) override {
    opened.push_back(url);
    return succeed;
  }
};

class RecordingRevealer final : public platform::FileRevealer {
 public:
  std::vector<std::string> revealed;
  bool reveal(const std::string& path) override {
    revealed.push_back(path);
    return true;
  }
};

class ScriptedInput final : public platform::InputState {
 public:
  bool command = false;
  bool textFieldFocused = false;
  std::vector<std::string> forwarded;
  bool commandKeyHeld() override { return command; }
  bool forwardEditCommandToTextField(const std::string& edit) override {
    if (!textFieldFocused) return false;
    forwarded.push_back(edit);
    return true;
  }
};

// Snapshots as a test sets them; records the paths it was asked about.
class FakeSnapshotLister final : public platform::SnapshotLister {
 public:
  platform::SnapshotListing listing;
  std::vector<std::vector<std::string>> asked;
  platform::SnapshotListing list(const std::vector<std::string>& paths) override {
    asked.push_back(paths);
    return listing;
  }
};

class ModelFixture {
 public:
  ModelFixture();
  ~ModelFixture();

  const TempDir& root() const { return root_; }
  std::string home() const { return root_ / "home"; }
  std::string library() const { return home() + "/Library"; }
  // Where the four system roots are relocated.
  std::string systemRoot() const { return root_ / "system"; }
  std::string xdgDataHome() const { return root_ / "data"; }
  std::string stateFile() const;

  // Builds the model (reads preferences and the state file).
  BrowserModel& makeModel();
  BrowserModel& model() { return *model_; }
  // Destroys the model, as quitting the application does.
  void destroyModel() { model_.reset(); }

  // Runs the event loop until `done` holds or the timeout passes; false on timeout.
  bool waitUntil(const std::function<bool()>& done, int timeoutMilliseconds = 20000);
  // Starts a scan and waits for its end; false on timeout.
  bool scanAndWait(bool manualSnapshot = false);
  // Waits until no file operation runs.
  bool waitWhileBusy();

  std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
  std::shared_ptr<platform::ScriptedFolderChooser> chooser = std::make_shared<platform::ScriptedFolderChooser>();
  std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
  std::shared_ptr<RecordingRevealer> revealer = std::make_shared<RecordingRevealer>();
  std::shared_ptr<RecordingPoster> poster = std::make_shared<RecordingPoster>();
  // When set, used instead of `poster` (for example the real HTTPS client).
  std::shared_ptr<platform::HttpsPoster> httpsPoster;
  std::shared_ptr<ScriptedInput> input = std::make_shared<ScriptedInput>();
  // None unless a test gives one.
  std::shared_ptr<platform::PrivacySettings> privacySettings;
  // None unless a test gives one: snapshots are then not looked for.
  std::shared_ptr<platform::SnapshotLister> snapshots;
  platform::AppConfiguration configuration;
  // The home volume's free-space figures; the real ones unless a test sets its own.
  std::function<platform::VolumeCapacity(const std::string& path)> capacity;

 private:
  TempDir root_;
  std::vector<std::unique_ptr<ScopedEnv>> environment_;
  std::unique_ptr<BrowserModel> model_;
};

// The entry with `path` anywhere in the tree (descending into synthetic nodes).
std::optional<Entry> findEntry(const Entry& root, const std::string& path);
// After a scan: its sharing check has handed back the figures, or there is
// none to wait for (the scan was cancelled or failed).
bool sharingSettled(const BrowserModel& model);

}  // namespace volmira::testing
