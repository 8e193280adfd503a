/*
 * Turns a saved state into compact JSON text and back, and checks whether text is valid UTF-8.
 * Decoding feeds the library's SAX parser into a depth-limited tree builder, then walks the
 * finished tree with FieldReader; a value that breaks a rule throws Unreadable, unless its key
 * goes through addedMember, and decodeSavedState answers with nothing. Encoding runs the other
 * way: FieldWriter fills one JSON object per record, and the whole tree is dumped at the end. Both
 * directions visit the same fields() list, so a record's keys are spelled once, and the type of
 * each member selects the required or the optional rule.
 */
#include "store/StateCodec.h"

#include <cmath>
#include <concepts>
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
  // Set only with a magnitude from 1 to 2^63, so the negated value fits in int64_t.
  bool negative = false;
  uint64_t magnitude = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Works on the decimal text, not on a double, so no digit is rounded away. For "1.50e1" the digits
// are 150 and the exponent is -2 + 1 = -1; dropping the trailing zero gives 15 with exponent 0,
// hence 15. The syntax is left to the library's lexer, which has already accepted the text.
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
    // Capping at every step keeps value * 10 + 9 near 10^16 at most, so an exponent of any length
    // cannot overflow.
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
  // Stops before the string is empty, since the first digit left is not zero.
  while (digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  // An exponent still negative here means a real fraction: "2.50" ends as 25 with exponent -1. The
  // largest uint64_t has 20 digits, so a longer number cannot fit, and the check also keeps the
  // loop that appends zeros short.
  if (exponent < 0 || static_cast<int64_t>(digits.size()) + exponent > 20) return std::nullopt;

  uint64_t value = 0;
  auto append = [&value](unsigned digit) {
    // Tests before multiplying, as unsigned overflow would wrap silently. With value
    // 1844674407370955161 the digit 5 passes and gives exactly 2^64 - 1, while 6 is refused.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
    return true;
  };
  for (char c : digits)
    if (!append(static_cast<unsigned>(c - '0'))) return std::nullopt;
  for (int64_t k = 0; k < exponent; ++k)
    if (!append(0)) return std::nullopt;
  // The negative range reaches one further than the positive one: a magnitude of 2^63 is allowed,
  // 2^63 + 1 is not.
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
  // The decision rests on the text because the double may already be rounded: 9007199254740993.0
  // arrives as 9007199254740992. Text that is not whole, or too large for 64 bits, stays a float,
  // which the integer readers refuse and readDate accepts.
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
  // The depth is raised before the test, so 512 open containers pass and the 513th returns false
  // without reaching the tree. A false return ends the parse, so the count need not be restored.
  bool start_object(std::size_t size) { return ++depth_ <= kMaximumStateNesting && dom_.start_object(size); }
  // A key repeated within one object overwrites the earlier value in the library's tree, so the
  // last one counts.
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
  // Returning false makes sax_parse fail, and parseBounded then drops the partly built tree.
  template <typename Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    return false;
  }

 private:
  // Comes from the library's detail namespace, which is not part of its public interface, so a
  // library update can change it.
  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  size_t depth_ = 0;
};

std::optional<Json> parseBounded(std::string_view text) {
  Json root;
  BoundedDomBuilder builder(root);
  // sax_parse is strict by default: anything but whitespace after the top-level value fails too.
  if (!Json::sax_parse(text.begin(), text.end(), &builder)) return std::nullopt;
  return root;
}

// ---- Reading records ------------------------------------------------------

// Thrown inside decoding only; the whole document then fails.
struct Unreadable {};

[[noreturn]] void unreadable() { throw Unreadable{}; }

// The value under `key`, or nothing when it is missing or null.
const Json* optionalMember(const Json& object, const char* key) {
  // The returned pointer leads into the tree, so the document must outlive its use.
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
  // Only Unreadable is absorbed; an exception such as bad_alloc still fails the whole document.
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

// Checks the stored type instead of relying on get, which would cut 3.5 down to 3. Both integer
// types are needed because the parser stores non-negative numbers as unsigned and those with a
// minus sign as signed.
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
  // A whole date may have been stored as an integer by BoundedDomBuilder; get converts it back to
  // a double here.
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
  // asArray is also the type check for the loop below, which would otherwise walk an object's
  // values as well. A null or other non-object element fails the document.
  records.reserve(asArray(value).size());
  for (const Json& element : value) records.push_back(read(asObject(element)));
  return records;
}

// ---- The records' fields ----------------------------------------------------

// Each record names its fields once; reading and writing both walk that list.
// `visit(key, member)`: an optional member may be missing or null; `visit.added`:
// a key this version added (addedMember).
template <typename Record, typename Of>
concept RecordOf = std::same_as<std::remove_const_t<Record>, Of>;

// Taking Record as a template parameter lets one list serve reading, with a mutable record, and
// writing, with a const one. The concept leaves just one overload for each record type.
template <RecordOf<FileIdentity> Record, typename Visit>
void fields(Record& identity, const Visit& visit) {
  visit("device", identity.device);
  visit("inode", identity.inode);
  visit("birthSeconds", identity.birthSeconds);
  visit("birthNanoseconds", identity.birthNanoseconds);
}

template <RecordOf<StorageSnapshot> Record, typename Visit>
void fields(Record& snapshot, const Visit& visit) {
  visit("id", snapshot.id);
  visit("date", snapshot.date);
  visit("week", snapshot.week);
  visit("sizes", snapshot.sizes);
  visit("names", snapshot.names);
  visit("categoryPaths", snapshot.categoryPaths);
  visit("scopeVersion", snapshot.scopeVersion);
}

template <RecordOf<OperationRecord> Record, typename Visit>
void fields(Record& record, const Visit& visit) {
  visit("id", record.id);
  visit("kind", record.kind);
  visit("original", record.original);
  visit("destination", record.destination);
  visit("date", record.date);
  visit("bytes", record.bytes);
  visit("destinationIdentity", record.destinationIdentity);
}

template <RecordOf<GrowthBaseline> Record, typename Visit>
void fields(Record& baseline, const Visit& visit) {
  visit("date", baseline.date);
  visit("sizes", baseline.sizes);
  visit("names", baseline.names);
  visit("scopeVersion", baseline.scopeVersion);
}

template <RecordOf<GrowthAlert> Record, typename Visit>
void fields(Record& alert, const Visit& visit) {
  visit("id", alert.id);
  visit("name", alert.name);
  visit("increase", alert.increase);
  visit("date", alert.date);
}

template <RecordOf<CleanupReport> Record, typename Visit>
void fields(Record& report, const Visit& visit) {
  visit("id", report.id);
  visit("date", report.date);
  visit("count", report.count);
  visit("estimated", report.estimated);
  visit("freeBefore", report.freeBefore);
  visit("freeAfter", report.freeAfter);
  visit("measuredAt", report.measuredAt);
  // An unreadable value here leaves freed empty and the rest of the report intact, whereas a bad
  // value under the other keys fails the document.
  visit.added("freed", report.freed);
}

// ---- Reading fields -------------------------------------------------------

void readValue(const Json& value, std::string& text) { text = readText(value); }
void readValue(const Json& value, int64_t& number) { number = readInteger(value); }
// The range goes to readInteger before the cast, so 2147483648 is refused instead of wrapping.
void readValue(const Json& value, int32_t& number) {
  number = static_cast<int32_t>(
      readInteger(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
void readValue(const Json& value, uint64_t& number) { number = readUnsigned(value); }
void readValue(const Json& value, Date& date) { date = readDate(value); }
void readValue(const Json& value, Uuid& uuid) { uuid = readUuid(value); }
void readValue(const Json& value, std::map<std::string, int64_t>& sizes) { sizes = readSizes(value); }
void readValue(const Json& value, std::map<std::string, std::string>& names) { names = readNames(value); }
// Appends without clearing, so the vector passed in must be empty.
void readValue(const Json& value, std::vector<std::string>& texts) {
  for (const Json& text : asArray(value)) texts.push_back(readText(text));
}
// A kind text that kindFromText does not know fails the whole document, not just this record.
void readValue(const Json& value, OperationRecord::Kind& kind) {
  std::optional<OperationRecord::Kind> read = kindFromText(readText(value));
  if (!read) unreadable();
  kind = *read;
}
// Declared ahead of FieldReader because argument-dependent lookup does not search the unnamed
// namespace, so its templates would not find this overload later. The 0 in the constraint merely
// asks whether a fields() overload accepts the type; no body is instantiated.
template <typename Record>
requires requires(Record& record) { fields(record, 0); }
void readValue(const Json& value, Record& record);

struct FieldReader {
  const Json& object;

  template <typename Value>
  void operator()(const char* key, Value& member) const {
    readValue(requiredMember(object, key), member);
  }
  template <typename Value>
  void operator()(const char* key, std::optional<Value>& member) const {
    // A missing or null key leaves the member untouched. A value that is present but wrong still
    // throws, unlike in added().
    if (const Json* value = optionalMember(object, key)) readValue(*value, member.emplace());
  }
  template <typename Value>
  void added(const char* key, std::optional<Value>& member) const {
    // Reads into a local first, so a value that fails halfway never reaches the member.
    member = addedMember(object, key, [](const Json& value) {
      Value read{};
      readValue(value, read);
      return read;
    });
  }
};

template <typename Record>
requires requires(Record& record) { fields(record, 0); }
void readValue(const Json& value, Record& record) { fields(record, FieldReader{asObject(value)}); }

template <typename Record>
Record readRecord(const Json& object) {
  Record record;
  readValue(object, record);
  return record;
}

// Snapshots and operations must be present, though they may be empty. Keys not asked for are
// ignored, and so are gone after the next save.
SavedState readState(const Json& object) {
  asObject(object);
  SavedState state;
  state.snapshots = readList<StorageSnapshot>(requiredMember(object, "snapshots"), readRecord<StorageSnapshot>);
  state.operations = readList<OperationRecord>(requiredMember(object, "operations"), readRecord<OperationRecord>);
  if (const Json* baseline = optionalMember(object, "growthBaseline"))
    state.growthBaseline = readRecord<GrowthBaseline>(*baseline);
  if (const Json* alerts = optionalMember(object, "growthAlerts"))
    state.growthAlerts = readList<GrowthAlert>(*alerts, readRecord<GrowthAlert>);
  if (const Json* reports = optionalMember(object, "cleanupReports"))
    state.cleanupReports = readList<CleanupReport>(*reports, readRecord<CleanupReport>);
  return state;
}

// ---- Writing records ------------------------------------------------------

Json dateValue(Date date) {
  // The library dumps a non-finite double as null, which requiredMember would refuse on the next
  // load.
  if (std::isnan(date)) return 0.0;
  if (std::isinf(date)) return date > 0 ? std::numeric_limits<double>::max() : std::numeric_limits<double>::lowest();
  return date;
}

// Each overload mirrors a readValue above; a field of a new type needs both, and the form written
// must be one the reader accepts.
Json jsonOf(const std::string& text) { return text; }
Json jsonOf(int64_t number) { return number; }
Json jsonOf(int32_t number) { return number; }
Json jsonOf(uint64_t number) { return number; }
Json jsonOf(Date date) { return dateValue(date); }
Json jsonOf(const Uuid& uuid) { return uuid.text(); }
Json jsonOf(const std::map<std::string, int64_t>& sizes) { return Json(sizes); }
Json jsonOf(const std::map<std::string, std::string>& names) { return Json(names); }
Json jsonOf(const std::vector<std::string>& texts) { return Json(texts); }
Json jsonOf(OperationRecord::Kind kind) { return kindText(kind); }
// Declared early for FieldWriter, for the same lookup reason as the record overload of readValue.
template <typename Record>
requires requires(const Record& record) { fields(record, 0); }
Json jsonOf(const Record& record);

// Writes every field; an optional one only when it holds a value.
struct FieldWriter {
  Json& object;

  template <typename Value>
  void operator()(const char* key, const Value& member) const {
    object[key] = jsonOf(member);
  }
  template <typename Value>
  void operator()(const char* key, const std::optional<Value>& member) const {
    if (member) object[key] = jsonOf(*member);
  }
  // Added keys are written like other optional ones; the leniency applies to reading only.
  template <typename Value>
  void added(const char* key, const std::optional<Value>& member) const {
    (*this)(key, member);
  }
};

template <typename Record>
requires requires(const Record& record) { fields(record, 0); }
Json jsonOf(const Record& record) {
  Json object = Json::object();
  fields(record, FieldWriter{object});
  return object;
}

template <typename Record>
Json listValue(const std::vector<Record>& records) {
  // Starting from an array makes an empty list "[]"; a default Json would be null, which counts as
  // missing on reading.
  Json list = Json::array();
  for (const Record& record : records) list.push_back(jsonOf(record));
  return list;
}

}  // namespace

std::string encodeSavedState(const SavedState& state) {
  // The library builds an object here because every element is a pair that starts with a string.
  Json document{{"snapshots", listValue(state.snapshots)},
                {"operations", listValue(state.operations)},
                {"growthAlerts", listValue(state.growthAlerts.value_or(std::vector<GrowthAlert>{}))},
                {"cleanupReports", listValue(state.cleanupReports.value_or(std::vector<CleanupReport>{}))}};
  if (state.growthBaseline) document["growthBaseline"] = jsonOf(*state.growthBaseline);
  // The default error handler throws on invalid UTF-8, and the save functions catch only bad_alloc
  // around this call.
  return document.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<SavedState> decodeSavedState(std::string_view json) {
  try {
    std::optional<Json> document = parseBounded(json);
    if (!document) return std::nullopt;
    // The tree lives until readState has copied everything out of it. loadStateFile treats an
    // empty result as an unreadable file and renames it, so a stricter rule in any reader would
    // set existing histories aside.
    return readState(*document);
  } catch (...) {
    // Unreadable, or anything the library or allocation throws: the document
    // is refused as a whole.
    return std::nullopt;
  }
}

// Walks one sequence at a time; empty text is valid. For E2 82 AC the length is 3, 82 and AC lie
// within 80 to BF, and i moves on by 3.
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
    // C0 and C1 could only begin overlong forms of ASCII, so they fall through to the refusal, as
    // do stray continuation bytes.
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
    // Refuses a sequence cut off by the end of the text, and keeps the reads below within bounds.
    if (text.size() - i < length) return false;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (second < low || second > high) return false;
    // Only the second byte has a narrowed range; later ones take the full continuation range, and
    // a two-byte sequence skips this loop.
    for (size_t k = 2; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (next < 0x80 || next > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace volmira
