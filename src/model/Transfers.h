#pragma once
// Cut, copy and paste between editable Library folders, and moves to a chosen folder.
#include <cstdint>
#include <optional>
#include <string>

#include <QString>

#include "model/ModelFamily.h"
#include "model/ModelTypes.h"

namespace volmira {

class Transfers : ModelFamily {
 public:
  using ModelFamily::ModelFamily;

  // The one ticked folder, else the shown one, when editable; else none.
  std::optional<std::string> pasteDestination() const;

  // The operations below are entered through BrowserModel, whose header states their contracts.
  void editCommand(const QString& command);
  void copyItems(const EntryList& items, bool cut);
  void paste();
  void prepareTransfer(const StringList& sources, const std::string& destination, bool move);
  void moveItems(const EntryList& items);
  void executeTransfer(const FileTransfer& confirmed);

 private:
  // Whether the files on the clipboard were cut here, and the clipboard's
  // change count then: a paste moves only while nothing else was copied since.
  bool clipboardMove_ = false;
  int64_t clipboardChange_ = -1;
};

}  // namespace volmira
