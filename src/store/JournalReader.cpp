/*
 * Turns the journal's newline-separated JSON lines into the records made and the intents still
 * open. feed cuts the bytes into lines and hands each whole one to line, which applies them in
 * file order, so that a record settles the move or Trash intent before it. Lines that do not parse
 * or do not fit are passed over, and finish gives out the result.
 */
#include "store/JournalReader.h"

#include <algorithm>
#include <exception>
#include <nlohmann/json.hpp>

#include "store/StateCodec.h"

namespace volmira {

void JournalReader::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    if (!skipping_) {
      // Tested before appending, so partial_ stays within the limit. A line that would pass it is
      // dropped whole, and skipping_ lasts until its newline, even across calls.
      if (partial_.size() + piece.size() > kMaximumLineBytes) {
        skipping_ = true;
        partial_.clear();
      } else {
        partial_.append(piece);
      }
    }
    if (end == std::string_view::npos) return;
    if (!skipping_) line(partial_);
    partial_.clear();
    skipping_ = false;
    bytes.remove_prefix(end + 1);
  }
}

JournalContents JournalReader::finish() {
  partial_.clear();
  skipping_ = false;
  // Moves the contents out, so finish is for one call after the last feed.
  return std::move(contents_);
}

void JournalReader::line(std::string_view text) {
  try {
    // With exceptions off, bad text gives a discarded value, which is_object refuses.
    nlohmann::json object = nlohmann::json::parse(text, nullptr, false);
    if (!object.is_object()) return;
    std::optional<platform::ProcessIdentity> writer;
    if (auto named = object.find("writer"); named != object.end() && named->is_string())
      writer = platform::ProcessIdentity::parse(named->get<std::string>());
    // A refused line leaves nothing behind, not even its writer, so writers names only processes
    // whose lines were taken in.
    if (include_ && !include_(writer)) return;
    if (writer)
      contents_.writers.insert(writer->text());
    else
      contents_.unnamedWriter = true;
    const auto stringField = [&](const char* key) {
      auto value = object.find(key);
      return value != object.end() && value->is_string() ? value->get<std::string>() : std::string();
    };
    if (auto staging = object.find("staging"); staging != object.end()) {
      if (staging->is_string()) contents_.staging.push_back(staging->get<std::string>());
      return;
    }
    if (auto restoring = object.find("restoring"); restoring != object.end()) {
      if (!restoring->is_string()) return;
      if (std::optional<Uuid> id = Uuid::parse(restoring->get<std::string>())) contents_.restoring.push_back(*id);
      return;
    }
    if (auto trashing = object.find("trashing"); trashing != object.end()) {
      auto bytes = object.find("bytes");
      auto since = object.find("since");
      if (trashing->is_string() && bytes != object.end() && bytes->is_number_integer() && since != object.end() &&
          since->is_number_integer()) {
        JournalContents::Trashing intent{trashing->get<std::string>(), bytes->get<int64_t>(), since->get<int64_t>(),
                                         stringField("info"), stringField("text")};
        // The next name tried for the same item replaces the one before.
        std::erase_if(contents_.trashing, [&](const auto& item) { return item.original == intent.original; });
        contents_.trashing.push_back(std::move(intent));
      }
      return;
    }
    std::optional<SavedState> state = decodeSavedState(text);
    if (!state || state->operations.size() != 1) return;
    OperationRecord& record = state->operations.front();
    const bool intent = object.contains("moving");
    // A repeated intent replaces the earlier one with its id, and a finished record removes it.
    std::erase_if(contents_.moving, [&](const OperationRecord& item) { return item.id == record.id; });
    if (intent) {
      if (record.kind == OperationRecord::Kind::move) contents_.moving.push_back(std::move(record));
      return;
    }
    std::optional<JournalContents::Trashing> metadata;
    // A record settles the Trash intent before it, and keeps it as its proof.
    auto before = std::find_if(contents_.trashing.begin(), contents_.trashing.end(),
                               [&](const auto& item) { return item.original == record.original; });
    if (before != contents_.trashing.end()) {
      // The intent carries no id, so the original path ties it to its record. Moving it out must
      // come before the erase. A record of another kind settles it too but keeps no metadata.
      if (record.kind == OperationRecord::Kind::trash) metadata = std::move(*before);
      contents_.trashing.erase(before);
    }
    contents_.records.push_back({std::move(record), std::move(metadata)});
  } catch (const std::exception&) {
  }
}

// A broken line gives the same answer as one without a writer, so compact treats both by its rule
// for unnamed lines.
std::optional<platform::ProcessIdentity> journalLineWriter(std::string_view line) {
  try {
    nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
    if (!object.is_object()) return std::nullopt;
    auto named = object.find("writer");
    if (named == object.end() || !named->is_string()) return std::nullopt;
    return platform::ProcessIdentity::parse(named->get<std::string>());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

JournalContents readJournal(std::string_view bytes) {
  JournalReader reader;
  reader.feed(bytes);
  return reader.finish();
}

}  // namespace volmira
