/*
 * Moves items to the Trash one at a time and pairs each original path with its new one, which is
 * what a later restore needs. A failed item does not stop the rest, so a result can hold both
 * moved items and an error, the first one met. The completion runs before moveToTrash returns.
 */
#include "platform/qt/QtTrash.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <exception>
#include <string_view>

#include "platform/FileOperations.h"
#include "platform/FileStatus.h"
#include "platform/Paths.h"

namespace volmira::platform {

namespace {

std::string describe(std::string_view name, const std::string& reason) { return std::string(name) + ": " + reason; }

class QtTrash final : public TrashService {
 public:
  void moveToTrash(std::vector<std::string> paths, std::function<void(TrashResult)> completion) override {
    TrashResult result;
    try {
      for (const std::string& path : paths) {
        // The absolute form is what gets recorded, so a restore does not depend on the working
        // directory at that time.
        const std::string original = standardizedPath(absolutePath(path));
        std::string trashed;
        if (FileResult error = trashOne(original, trashed); !error.ok()) {
          if (result.error.ok()) result.error = std::move(error);
        } else {
          result.moved.emplace_back(original, std::move(trashed));
        }
      }
    } catch (const std::exception& exception) {
      // An exception ends the loop, unlike a failed item, but the items already moved stay in the
      // result.
      if (result.error.ok()) result.error = FileError{0, exception.what()};
    }
    // Called outside the try block, so an exception thrown by the callback is not recorded as a
    // Trash error.
    completion(std::move(result));
  }

  FileResult restore(const std::string& trashedPath, const std::string& originalPath) override {
    return moveItem(standardizedPath(absolutePath(trashedPath)), standardizedPath(absolutePath(originalPath)));
  }

 private:
  static FileResult trashOne(const std::string& original, std::string& trashed) {
    const std::string name(lastPathComponent(original));
    if (original == "/" || name.empty() || name == "." || name == "..")
      return FileError{EINVAL, describe(original, std::strerror(EINVAL))};
    FileStatus status;
    // Asking for the status first gives a failure here its own error code; a failure of Qt's move
    // below has only a text and code 0.
    if (FileResult error = statNoFollow(original, status); !error.ok())
      return FileError{error.code(), describe(name, error.error().text)};
    QFile file(QFile::decodeName(QByteArray::fromStdString(original)));
    if (!file.moveToTrash()) return FileError{0, describe(name, file.errorString().toStdString())};
    // On success the file object names the item's new place in the Trash.
    trashed = QFile::encodeName(file.fileName()).toStdString();
    // Success counts only when the reported place is absolute, differs from the original and
    // exists; otherwise a restore would have no path to move back from. The item may already have
    // left its old place when this error is returned.
    if (trashed.empty() || trashed.front() != '/' || trashed == original || !itemExists(trashed)) {
      return FileError{0, describe(name, "the Trash did not report where the item went")};
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<TrashService> makeQtTrash() { return std::make_unique<QtTrash>(); }

}  // namespace volmira::platform
