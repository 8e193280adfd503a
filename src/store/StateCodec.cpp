#include "store/StateCodec.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

namespace volmira {

namespace {

using Json = nlohmann::json;
using ValueType = Json::value_t;

// ---- Parsing --------------------------------------------------------------

// The exact value of a JSON number text when it is a whole number that fits
// in 64 bits (sign aside). Negative zero is left alone so that a date of -0.0
// keeps its sign.
struct WholeNumber {
  bool negative = false;
  uint64_t magnitude = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<WholeNumber> wholeNumber(std::string_view text) {
  size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  std::string digits;    // value = digits * 10^exponent
  int64_t exponent = 0;  // bounded far beyond any text length, so no overflow
  for (; i < text.size() && isDigit(text[i]); ++i) digits += text[i];
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && isDigit(text[i]); ++i) {
      digits += text[i];
      --exponent;
    }
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    constexpr int64_t kBound = 1'000'000'000'000'000;
    int64_t value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) value = std::min(kBound, value * 10 + (text[i] - '0'));
    exponent += negativeExponent ? -value : value;
  }
  if (i != text.size()) return std::nullopt;

  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) {
    if (negative) return std::nullopt;
    return WholeNumber{};
  }
  digits.erase(0, first);
  while (digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  if (exponent < 0 || static_cast<int64_t>(digits.size()) + exponent > 20) return std::nullopt;

  uint64_t value = 0;
  auto append = [&value](unsigned digit) {
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
    return true;
  };
  for (char c : digits)
    if (!append(static_cast<unsigned>(c - '0'))) return std::nullopt;
  for (int64_t k = 0; k < exponent; ++k)
    if (!append(0)) return std::nullopt;
  if (negative && value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) return std::nullopt;
  return WholeNumber{negative, value};
}

// Builds the document tree like the library's own parser, with two changes:
// numbers written with a fraction or exponent whose value is whole become
// integers, and nesting beyond kMaximumStateNesting stops the parse (the
// parser itself is iterative, but nothing in the format needs more).
class BoundedDomBuilder {
 public:
  explicit BoundedDomBuilder(Json& root) : dom_(root, false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool value) { return dom_.boolean(value); }
  bool number_integer(Json::number_integer_t value) { return dom_.number_integer(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return dom_.number_unsigned(value); }
  bool number_float(Json::number_float_t value, const Json::string_t& text) {
    if (auto whole = wholeNumber(text)) {
      if (!whole->negative) return dom_.number_unsigned(whole->magnitude);
      // Two's complement negation of the magnitude, 2^63 included.
      return dom_.number_integer(static_cast<int64_t>(~whole->magnitude + 1));
    }
    return dom_.number_float(value, text);
  }
  bool string(Json::string_t& value) { return dom_.string(value); }
  bool binary(Json::binary_t& value) { return dom_.binary(value); }
  bool start_object(std::size_t size) { return ++depth_ <= kMaximumStateNesting && dom_.start_object(size); }
  bool key(Json::string_t& value) { return dom_.key(value); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t size) { return ++depth_ <= kMaximumStateNesting && dom_.start_array(size); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  template <typename Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    return false;
  }

 private:
  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  size_t depth_ = 0;
};

std::optional<Json> parseBounded(std::string_view text) {
  Json root;
  BoundedDomBuilder builder(root);
  if (!Json::sax_parse(text.begin(), text.end(), &builder)) return std::nullopt;
  return root;
}

// ---- Reading records ------------------------------------------------------

// Thrown inside decoding only; the whole document then fails.
struct Unreadable {};

[[noreturn]] void unreadable() { throw Unreadable{}; }

// The value under `key`, or nothing when it is missing or null.
const Json* optionalMember(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

// A key this version added beyond the format's tables. Readers that predate
// it ignore it whatever it holds, so this one must not fail on it either: a
// value it cannot read counts as no value. Every such key goes through here.
template <typename Read>
auto addedMember(const Json& object, const char* key, Read read) -> std::optional<decltype(read(object))> {
  const Json* value = optionalMember(object, key);
  if (!value) return std::nullopt;
  try {
    return read(*value);
  } catch (const Unreadable&) {
    return std::nullopt;
  }
}

const Json& requiredMember(const Json& object, const char* key) {
  if (const Json* value = optionalMember(object, key)) return *value;
  unreadable();
}

const Json& asObject(const Json& value) {
  if (!value.is_object()) unreadable();
  return value;
}

const Json& asArray(const Json& value) {
  if (!value.is_array()) unreadable();
  return value;
}

std::string readText(const Json& value) {
  if (!value.is_string()) unreadable();
  return value.get_ref<const std::string&>();
}

int64_t readInteger(const Json& value, int64_t lowest = std::numeric_limits<int64_t>::min(),
                    int64_t highest = std::numeric_limits<int64_t>::max()) {
  int64_t result = 0;
  if (value.type() == ValueType::number_integer) {
    result = value.get<int64_t>();
  } else if (value.type() == ValueType::number_unsigned) {
    const uint64_t unsignedValue = value.get<uint64_t>();
    if (unsignedValue > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) unreadable();
    result = static_cast<int64_t>(unsignedValue);
  } else {
    unreadable();
  }
  if (result < lowest || result > highest) unreadable();
  return result;
}

uint64_t readUnsigned(const Json& value) {
  if (value.type() == ValueType::number_unsigned) return value.get<uint64_t>();
  if (value.type() == ValueType::number_integer && value.get<int64_t>() >= 0)
    return static_cast<uint64_t>(value.get<int64_t>());
  unreadable();
}

Date readDate(const Json& value) {
  if (!value.is_number()) unreadable();
  const double date = value.get<double>();
  if (!std::isfinite(date)) unreadable();
  return date;
}

Uuid readUuid(const Json& value) {
  std::optional<Uuid> uuid = Uuid::parse(readText(value));
  if (!uuid) unreadable();
  return *uuid;
}

std::map<std::string, int64_t> readSizes(const Json& value) {
  std::map<std::string, int64_t> sizes;
  for (const auto& [key, size] : asObject(value).items()) sizes.emplace(key, readInteger(size));
  return sizes;
}

std::map<std::string, std::string> readNames(const Json& value) {
  std::map<std::string, std::string> names;
  for (const auto& [key, name] : asObject(value).items()) names.emplace(key, readText(name));
  return names;
}

template <typename Record, typename Read>
std::vector<Record> readList(const Json& value, Read read) {
  std::vector<Record> records;
  records.reserve(asArray(value).size());
  for (const Json& element : value) records.push_back(read(asObject(element)));
  return records;
}

FileIdentity readIdentity(const Json& value) {
  asObject(value);
  FileIdentity identity;
  identity.device = static_cast<int32_t>(readInteger(
      requiredMember(value, "device"), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  identity.inode = readUnsigned(requiredMember(value, "inode"));
  identity.birthSeconds = readInteger(requiredMember(value, "birthSeconds"));
  identity.birthNanoseconds = readInteger(requiredMember(value, "birthNanoseconds"));
  return identity;
}

StorageSnapshot readSnapshot(const Json& object) {
  StorageSnapshot snapshot;
  snapshot.id = readUuid(requiredMember(object, "id"));
  snapshot.date = readDate(requiredMember(object, "date"));
  snapshot.week = readDate(requiredMember(object, "week"));
  snapshot.sizes = readSizes(requiredMember(object, "sizes"));
  snapshot.names = readNames(requiredMember(object, "names"));
  for (const Json& path : asArray(requiredMember(object, "categoryPaths")))
    snapshot.categoryPaths.push_back(readText(path));
  if (const Json* scope = optionalMember(object, "scopeVersion")) snapshot.scopeVersion = readInteger(*scope);
  return snapshot;
}

OperationRecord readOperation(const Json& object) {
  OperationRecord record;
  record.id = readUuid(requiredMember(object, "id"));
  std::optional<OperationRecord::Kind> kind = kindFromText(readText(requiredMember(object, "kind")));
  if (!kind) unreadable();
  record.kind = *kind;
  record.original = readText(requiredMember(object, "original"));
  record.destination = readText(requiredMember(object, "destination"));
  record.date = readDate(requiredMember(object, "date"));
  if (const Json* bytes = optionalMember(object, "bytes")) record.bytes = readInteger(*bytes);
  if (const Json* identity = optionalMember(object, "destinationIdentity"))
    record.destinationIdentity = readIdentity(*identity);
  return record;
}

GrowthBaseline readBaseline(const Json& object) {
  asObject(object);
  GrowthBaseline baseline;
  baseline.date = readDate(requiredMember(object, "date"));
  baseline.sizes = readSizes(requiredMember(object, "sizes"));
  baseline.names = readNames(requiredMember(object, "names"));
  baseline.scopeVersion = readInteger(requiredMember(object, "scopeVersion"));
  return baseline;
}

GrowthAlert readAlert(const Json& object) {
  GrowthAlert alert;
  alert.id = readUuid(requiredMember(object, "id"));
  alert.name = readText(requiredMember(object, "name"));
  alert.increase = readInteger(requiredMember(object, "increase"));
  alert.date = readDate(requiredMember(object, "date"));
  return alert;
}

CleanupReport readReport(const Json& object) {
  CleanupReport report;
  report.id = readUuid(requiredMember(object, "id"));
  report.date = readDate(requiredMember(object, "date"));
  report.count = readInteger(requiredMember(object, "count"));
  report.estimated = readInteger(requiredMember(object, "estimated"));
  if (const Json* value = optionalMember(object, "freeBefore")) report.freeBefore = readInteger(*value);
  if (const Json* value = optionalMember(object, "freeAfter")) report.freeAfter = readInteger(*value);
  if (const Json* value = optionalMember(object, "measuredAt")) report.measuredAt = readDate(*value);
  report.freed = addedMember(object, "freed", [](const Json& value) { return readInteger(value); });
  return report;
}

SavedState readState(const Json& object) {
  asObject(object);
  SavedState state;
  state.snapshots = readList<StorageSnapshot>(requiredMember(object, "snapshots"), readSnapshot);
  state.operations = readList<OperationRecord>(requiredMember(object, "operations"), readOperation);
  if (const Json* baseline = optionalMember(object, "growthBaseline")) state.growthBaseline = readBaseline(*baseline);
  if (const Json* alerts = optionalMember(object, "growthAlerts"))
    state.growthAlerts = readList<GrowthAlert>(*alerts, readAlert);
  if (const Json* reports = optionalMember(object, "cleanupReports"))
    state.cleanupReports = readList<CleanupReport>(*reports, readReport);
  return state;
}

// ---- Writing records ------------------------------------------------------

Json dateValue(Date date) {
  if (std::isnan(date)) return 0.0;
  if (std::isinf(date)) return date > 0 ? std::numeric_limits<double>::max() : std::numeric_limits<double>::lowest();
  return date;
}

Json identityValue(const FileIdentity& identity) {
  return Json{{"device", identity.device},
              {"inode", identity.inode},
              {"birthSeconds", identity.birthSeconds},
              {"birthNanoseconds", identity.birthNanoseconds}};
}

Json snapshotValue(const StorageSnapshot& snapshot) {
  Json value{{"id", snapshot.id.text()},         {"date", dateValue(snapshot.date)},
             {"week", dateValue(snapshot.week)}, {"sizes", Json(snapshot.sizes)},
             {"names", Json(snapshot.names)},    {"categoryPaths", Json(snapshot.categoryPaths)}};
  if (snapshot.scopeVersion) value["scopeVersion"] = *snapshot.scopeVersion;
  return value;
}

Json operationValue(const OperationRecord& record) {
  Json value{{"id", record.id.text()},
             {"kind", kindText(record.kind)},
             {"original", record.original},
             {"destination", record.destination},
             {"date", dateValue(record.date)}};
  if (record.bytes) value["bytes"] = *record.bytes;
  if (record.destinationIdentity) value["destinationIdentity"] = identityValue(*record.destinationIdentity);
  return value;
}

Json baselineValue(const GrowthBaseline& baseline) {
  return Json{{"date", dateValue(baseline.date)},
              {"sizes", Json(baseline.sizes)},
              {"names", Json(baseline.names)},
              {"scopeVersion", baseline.scopeVersion}};
}

Json alertValue(const GrowthAlert& alert) {
  return Json{
      {"id", alert.id.text()}, {"name", alert.name}, {"increase", alert.increase}, {"date", dateValue(alert.date)}};
}

Json reportValue(const CleanupReport& report) {
  Json value{{"id", report.id.text()},
             {"date", dateValue(report.date)},
             {"count", report.count},
             {"estimated", report.estimated}};
  if (report.freeBefore) value["freeBefore"] = *report.freeBefore;
  if (report.freeAfter) value["freeAfter"] = *report.freeAfter;
  if (report.measuredAt) value["measuredAt"] = dateValue(*report.measuredAt);
  if (report.freed) value["freed"] = *report.freed;
  return value;
}

template <typename Record, typename Write>
Json listValue(const std::vector<Record>& records, Write write) {
  Json list = Json::array();
  for (const Record& record : records) list.push_back(write(record));
  return list;
}

}  // namespace

std::string encodeSavedState(const SavedState& state) {
  Json document{
      {"snapshots", listValue(state.snapshots, snapshotValue)},
      {"operations", listValue(state.operations, operationValue)},
      {"growthAlerts", listValue(state.growthAlerts.value_or(std::vector<GrowthAlert>{}), alertValue)},
      {"cleanupReports", listValue(state.cleanupReports.value_or(std::vector<CleanupReport>{}), reportValue)}};
  if (state.growthBaseline) document["growthBaseline"] = baselineValue(*state.growthBaseline);
  return document.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<SavedState> decodeSavedState(std::string_view json) {
  try {
    std::optional<Json> document = parseBounded(json);
    if (!document) return std::nullopt;
    return readState(*document);
  } catch (...) {
    // Unreadable, or anything the library or allocation throws: the document
    // is refused as a whole.
    return std::nullopt;
  }
}

bool storableText(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      ++i;
      continue;
    }
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (byte >= 0xC2 && byte <= 0xDF) {
      length = 2;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      length = 3;
      if (byte == 0xE0) low = 0xA0;   // no overlong forms
      if (byte == 0xED) high = 0x9F;  // no surrogates
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      length = 4;
      if (byte == 0xF0) low = 0x90;   // no overlong forms
      if (byte == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (second < low || second > high) return false;
    for (size_t k = 2; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (next < 0x80 || next > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace volmira
