// Reading and writing the state document.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "RoundTrip.h"
#include "store/StateCodec.h"

namespace volmira {
namespace {

using Json = nlohmann::json;

// One record of every kind with every optional field set.
Json fullDocument() {
  // The report has no "freed" key. The tests for that added key rely on its absence here, so
  // adding it would break them. The fractions .25, .5, .125 and .75 are exact in binary, which
  // lets the date checks compare with plain equality.
  return Json::parse(R"({
    "snapshots": [{"id": "5B2C1E8A-0F43-4D7E-9A61-3C8B2D4E6F10", "date": 757382400.25, "week": 757296000,
                   "sizes": {"/L/Caches": 1200, "/L/Logs": 34}, "names": {"/L/Caches": "Caches", "/L/Logs": "Logs"},
                   "categoryPaths": ["/L/Caches", "/L/Logs"], "scopeVersion": 2}],
    "operations": [{"id": "C4F1A2B3-7D8E-4F90-A1B2-C3D4E5F60718", "kind": "trash", "original": "/L/Logs/a.log",
                    "destination": "/T/a.log", "date": 757990000.5, "bytes": 4096,
                    "destinationIdentity": {"device": 16777231, "inode": 9876543, "birthSeconds": 1735000000,
                                            "birthNanoseconds": 123456789}}],
    "growthBaseline": {"date": 757987200.125, "sizes": {"com.example.Editor": 3400000000},
                       "names": {"com.example.Editor": "Editor"}, "scopeVersion": 2},
    "growthAlerts": [{"id": "E1F2A3B4-C5D6-47E8-99FA-0B1C2D3E4F50", "name": "Editor", "increase": 2150000000,
                      "date": 757987200.125}],
    "cleanupReports": [{"id": "7A6B5C4D-3E2F-4A1B-8C9D-0E1F2A3B4C5D", "date": 757985000.75, "count": 1,
                        "estimated": 4096, "freeBefore": 51200000000, "freeAfter": 51200004096,
                        "measuredAt": 757985060.0}]
  })");
}

// The full document with one value written as raw JSON text.
std::string withRawValue(const Json::json_pointer& at, const std::string& raw) {
  // The value is spliced in as text because a Json value could not carry it: 1e400 has no finite
  // double, and 3e0 or 30e-1 would lose their spelling. A pointer to a key that is not there yet,
  // such as "freed", adds that key to its object.
  Json document = fullDocument();
  document[at] = "@raw@";
  std::string text = document.dump();
  // The 7 is the length of the marker with its two quotes, so a string value must bring its own
  // quotes in `raw`. Only the first match is replaced, so the marker must not occur elsewhere in
  // the document.
  text.replace(text.find("\"@raw@\""), 7, raw);
  return text;
}

// The name goes into the failure message, and `decodes` says whether the document as a whole must
// be accepted.
struct DocumentCase {
  const char* name;
  std::string document;
  bool decodes;
};

// Each call starts from a fresh document, so one case cannot affect another. The parameter is a
// plain function pointer, so the lambdas passed in cannot capture anything.
std::string mutated(void (*change)(Json&)) {
  Json document = fullDocument();
  change(document);
  return document.dump();
}

TEST(StateCodecTest, DecodingRules) {
  // With the enclosing object these make 501 and 601 levels. One must pass and the other fail, so
  // the depth limit has to lie between them, but its exact value is not fixed here.
  const std::string nested500 = std::string(500, '[') + std::string(500, ']');
  const std::string nested600 = std::string(600, '[') + std::string(600, ']');
  // A missing or null optional field is accepted, while one holding the wrong type still fails the
  // document: "bytes" may be null but not "4096". The same key can differ by record: a snapshot
  // may lack scopeVersion, a growth baseline may not.
  const std::vector<DocumentCase> cases = {
      {"full document", fullDocument().dump(), true},
      {"not JSON", R"({"snapshots": [], "operations": [)", false},
      {"empty text", "", false},
      {"top level array", "[]", false},
      {"top level string", R"("snapshots")", false},
      {"empty object", "{}", false},
      {"trailing text", R"({"snapshots":[],"operations":[]} x)", false},
      {"comment", R"({"snapshots":[],"operations":[]} // note)", false},
      {"snapshots missing", mutated([](Json& d) { d.erase("snapshots"); }), false},
      {"snapshots null", mutated([](Json& d) { d["snapshots"] = nullptr; }), false},
      {"operations an object", mutated([](Json& d) { d["operations"] = Json::object(); }), false},
      {"operation not an object", mutated([](Json& d) { d["operations"].push_back(5); }), false},
      {"kind copy", mutated([](Json& d) { d["operations"][0]["kind"] = "copy"; }), false},
      {"kind in other case", mutated([](Json& d) { d["operations"][0]["kind"] = "Trash"; }), false},
      {"kind move", mutated([](Json& d) { d["operations"][0]["kind"] = "move"; }), true},
      {"operation without date", mutated([](Json& d) { d["operations"][0].erase("date"); }), false},
      {"operation date null", mutated([](Json& d) { d["operations"][0]["date"] = nullptr; }), false},
      {"date as ISO text", mutated([](Json& d) { d["operations"][0]["date"] = "2025-01-08T12:06:40Z"; }), false},
      {"date as boolean", mutated([](Json& d) { d["growthAlerts"][0]["date"] = true; }), false},
      {"operation without bytes and identity", mutated([](Json& d) {
         // Both optional fields of an operation are removed outright here; the next case covers
         // null in place of a value.
         d["operations"][0].erase("bytes");
         d["operations"][0].erase("destinationIdentity");
       }),
       true},
      {"bytes null", mutated([](Json& d) { d["operations"][0]["bytes"] = nullptr; }), true},
      {"bytes as text", mutated([](Json& d) { d["operations"][0]["bytes"] = "4096"; }), false},
      {"identity without inode", mutated([](Json& d) { d["operations"][0]["destinationIdentity"].erase("inode"); }),
       false},
      {"identity not an object", mutated([](Json& d) { d["operations"][0]["destinationIdentity"] = 7; }), false},
      {"baseline without scopeVersion", mutated([](Json& d) { d["growthBaseline"].erase("scopeVersion"); }), false},
      {"baseline null", mutated([](Json& d) { d["growthBaseline"] = nullptr; }), true},
      {"baseline an array", mutated([](Json& d) { d["growthBaseline"] = Json::array(); }), false},
      {"snapshot without scopeVersion", mutated([](Json& d) { d["snapshots"][0].erase("scopeVersion"); }), true},
      {"snapshot without week", mutated([](Json& d) { d["snapshots"][0].erase("week"); }), false},
      {"sizes value as text", mutated([](Json& d) { d["snapshots"][0]["sizes"]["/L/Logs"] = "34"; }), false},
      {"sizes an array", mutated([](Json& d) { d["snapshots"][0]["sizes"] = Json::array(); }), false},
      {"names value a number", mutated([](Json& d) { d["snapshots"][0]["names"]["/L/Logs"] = 3; }), false},
      {"category path a number", mutated([](Json& d) { d["snapshots"][0]["categoryPaths"].push_back(1); }), false},
      {"alerts null", mutated([](Json& d) { d["growthAlerts"] = nullptr; }), true},
      {"alerts an object", mutated([](Json& d) { d["growthAlerts"] = Json::object(); }), false},
      {"alert without name", mutated([](Json& d) { d["growthAlerts"][0].erase("name"); }), false},
      {"report optional fields null", mutated([](Json& d) {
         // Null in an optional report field reads like a missing key, unlike null in a required
         // one such as an operation's date, which fails the document.
         for (const char* key : {"freeBefore", "freeAfter", "measuredAt"}) d["cleanupReports"][0][key] = nullptr;
       }),
       true},
      {"report without estimated", mutated([](Json& d) { d["cleanupReports"][0].erase("estimated"); }), false},
      {"lower-case UUID", mutated([](Json& d) { d["snapshots"][0]["id"] = "5b2c1e8a-0f43-4d7e-9a61-3c8b2d4e6f10"; }),
       true},
      {"UUID one digit short",
       mutated([](Json& d) { d["snapshots"][0]["id"] = "5B2C1E8A-0F43-4D7E-9A61-3C8B2D4E6F1"; }), false},
      {"UUID without hyphens",
       mutated([](Json& d) { d["growthAlerts"][0]["id"] = "E1F2A3B4C5D647E899FA0B1C2D3E4F50"; }), false},
      {"UUID in braces",
       mutated([](Json& d) { d["cleanupReports"][0]["id"] = "{7A6B5C4D-3E2F-4A1B-8C9D-0E1F2A3B4C5D}"; }), false},
      {"UUID with a non-hex digit",
       mutated([](Json& d) { d["operations"][0]["id"] = "G4F1A2B3-7D8E-4F90-A1B2-C3D4E5F60718"; }), false},
      {"UUID as a number", mutated([](Json& d) { d["operations"][0]["id"] = 12; }), false},
      {"extra keys at every level", mutated([](Json& d) {
         // Unknown keys must be skipped in the top object and in each kind of record, whatever
         // type they hold, so that a document with additional keys can still be read.
         d["version"] = 9;
         d["snapshots"][0]["colour"] = "red";
         // This value is [1,{"x":null}], which checks that a nested unknown value is skipped
         // whole.
         d["operations"][0]["note"] = Json::array({1, Json::object({{"x", nullptr}})});
         d["operations"][0]["destinationIdentity"]["volume"] = "Macintosh HD";
         d["growthBaseline"]["extra"] = Json::object();
         d["growthAlerts"][0]["seen"] = true;
         d["cleanupReports"][0]["by"] = "user";
       }),
       true},
      {"500 levels in an unknown key", R"({"snapshots":[],"operations":[],"x":)" + nested500 + "}", true},
      {"600 levels in an unknown key", R"({"snapshots":[],"operations":[],"x":)" + nested600 + "}", false},
      {"invalid UTF-8 in a name", withRawValue(Json::json_pointer("/growthAlerts/0/name"), "\"Edit\xC3\""), false},
      {"overlong UTF-8 in a path", withRawValue(Json::json_pointer("/operations/0/original"), "\"/\xC0\xAF\""), false},
      {"UTF-8 encoded surrogate", withRawValue(Json::json_pointer("/operations/0/original"), "\"/\xED\xA0\x80\""),
       false},
      {"escaped lone surrogate", withRawValue(Json::json_pointer("/operations/0/original"), R"("/\ud800")"), false},
      {"escaped surrogate pair", withRawValue(Json::json_pointer("/operations/0/original"), R"("/\ud83d\ude00")"),
       true},
      {"number overflowing a double", withRawValue(Json::json_pointer("/operations/0/date"), "1e400"), false},
  };
  // The message shows at most 300 characters because the nesting cases run to more than a
  // thousand.
  for (const DocumentCase& c : cases)
    EXPECT_EQ(decodeSavedState(c.document).has_value(), c.decodes) << c.name << ": " << c.document.substr(0, 300);
}

// These two lists are the smallest document accepted. The other parts must come back as absent
// rather than as empty lists, a difference the state can hold but the encoder does not write: it
// puts [] for lists that were never set.
TEST(StateCodecTest, OnlyTheRequiredListsLeaveTheRestAbsent) {
  std::optional<SavedState> state = decodeSavedState(R"({"snapshots":[],"operations":[]})");
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->snapshots.empty());
  EXPECT_TRUE(state->operations.empty());
  EXPECT_FALSE(state->growthBaseline);
  EXPECT_FALSE(state->growthAlerts);
  EXPECT_FALSE(state->cleanupReports);
}

TEST(StateCodecTest, DecodesEveryField) {
  std::optional<SavedState> state = decodeSavedState(fullDocument().dump());
  ASSERT_TRUE(state);
  // The size is asserted, not just expected, because the lines below index the list and would read
  // out of bounds if it were empty.
  ASSERT_EQ(state->snapshots.size(), 1u);
  const StorageSnapshot& snapshot = state->snapshots[0];
  EXPECT_EQ(snapshot.id.text(), "5B2C1E8A-0F43-4D7E-9A61-3C8B2D4E6F10");
  EXPECT_EQ(snapshot.date, 757382400.25);
  EXPECT_EQ(snapshot.week, 757296000.0);
  EXPECT_EQ(snapshot.sizes, (std::map<std::string, int64_t>{{"/L/Caches", 1200}, {"/L/Logs", 34}}));
  EXPECT_EQ(snapshot.names.at("/L/Logs"), "Logs");
  EXPECT_EQ(snapshot.categoryPaths, (std::vector<std::string>{"/L/Caches", "/L/Logs"}));
  EXPECT_EQ(snapshot.scopeVersion, 2);

  ASSERT_EQ(state->operations.size(), 1u);
  const OperationRecord& operation = state->operations[0];
  EXPECT_EQ(operation.kind, OperationRecord::Kind::trash);
  EXPECT_EQ(operation.original, "/L/Logs/a.log");
  EXPECT_EQ(operation.destination, "/T/a.log");
  EXPECT_EQ(operation.date, 757990000.5);
  // Comparing an optional with a plain value is also false when the optional is empty, so this
  // checks presence and value together.
  EXPECT_EQ(operation.bytes, 4096);
  // The initializer order is device, inode, birth seconds, birth nanoseconds, matching the keys in
  // the document.
  EXPECT_EQ(operation.destinationIdentity, (FileIdentity{16777231, 9876543, 1735000000, 123456789}));

  ASSERT_TRUE(state->growthBaseline);
  // 3400000000 does not fit in 32 bits, so a size narrowed on the way in would show up here.
  EXPECT_EQ(state->growthBaseline->sizes.at("com.example.Editor"), 3400000000);
  EXPECT_EQ(state->growthBaseline->scopeVersion, 2);
  ASSERT_TRUE(state->growthAlerts);
  ASSERT_EQ(state->growthAlerts->size(), 1u);
  EXPECT_EQ(state->growthAlerts->front().increase, 2150000000);
  ASSERT_TRUE(state->cleanupReports);
  ASSERT_EQ(state->cleanupReports->size(), 1u);
  const CleanupReport& report = state->cleanupReports->front();
  EXPECT_EQ(report.freeBefore, 51200000000);
  EXPECT_EQ(report.freeAfter, 51200004096);
  EXPECT_EQ(report.measuredAt, 757985060.0);
}

// A long double with a 64-bit mantissa holds each int64 and uint64 value exactly, so one type can
// state the expected result for the signed, unsigned and date fields and still tell a limit from
// its neighbour.
struct NumberCase {
  const char* raw;
  std::optional<long double> value;  // nothing: the document fails
};

// Integer fields take numbers whose exact value is whole and in range,
// however they are written; a date takes any finite number.
TEST(StateCodecTest, NumberRules) {
  // The pointer does two jobs: it says where the raw number is written, and the loop below uses it
  // to choose which decoded member to read back.
  struct Field {
    const char* pointer;
    std::vector<NumberCase> cases;
  };
  // This is 2 to the 63rd, one more than the largest int64. So kTwo63 - 1 is the largest accepted
  // count and -kTwo63 the smallest.
  constexpr long double kTwo63 = 9223372036854775808.0L;
  // Going through a double or a plain integer parse would fail some rows. 9.223372036854775807e18
  // rounds to 2 to the 63rd as a double, which is out of range, yet it must give the int64
  // maximum. The digits of 100000000000000000000e-2 overflow 64 bits, though the value, 1e18,
  // fits. Integer fields take -0 and 0.0 but refuse -0.0. A date takes -0.0, lets 1e-400 underflow
  // to 0 and refuses 1e400.
  const std::vector<Field> fields = {
      {"/cleanupReports/0/count",
       {{"3", 3},
        {"3.0", 3},
        {"3e0", 3},
        {"30e-1", 3},
        {"0.3E+1", 3},
        {"-0", 0},
        {"0.0", 0},
        {"100000000000000000000e-2", 1e18L},
        {"3.5", {}},
        {"1e-1", {}},
        {"-0.0", {}},
        {"9223372036854775807", kTwo63 - 1},
        {"9.223372036854775807e18", kTwo63 - 1},
        {"9223372036854775808", {}},
        {"-9223372036854775808", -kTwo63},
        {"-9.223372036854775808e18", -kTwo63},
        {"-9223372036854775809", {}},
        {"1e19", {}},
        {"1e400", {}},
        {"\"3\"", {}},
        {"true", {}},
        {"null", {}}}},
      {"/operations/0/destinationIdentity/device",
       {{"2147483647", 2147483647},
        {"-2147483648", -2147483648.0L},
        {"2147483648", {}},
        {"-2147483649", {}},
        {"1.5", {}}}},
      {"/operations/0/destinationIdentity/inode",
       {{"18446744073709551615", 18446744073709551615.0L},
        {"1.8446744073709551615e19", 18446744073709551615.0L},
        {"0", 0},
        {"18446744073709551616", {}},
        {"-1", {}},
        {"1e20", {}}}},
      {"/operations/0/date",
       {{"0", 0},
        {"-978307200", -978307200},
        {"0.5", 0.5},
        {"1e300", 1e300},
        {"-0.0", 0},
        {"1e-400", 0},
        {"\"0\"", {}},
        {"[0]", {}},
        {"1e400", {}},
        {"-1e400", {}}}},
  };
  for (const Field& field : fields) {
    for (const NumberCase& c : field.cases) {
      const std::string document = withRawValue(Json::json_pointer(field.pointer), c.raw);
      std::optional<SavedState> state = decodeSavedState(document);
      // This has to be an assert: once it passes, the state and the expected value are either both
      // present or both absent, which makes the dereferences below valid.
      ASSERT_EQ(state.has_value(), c.value.has_value()) << field.pointer << " = " << c.raw;
      // The document was refused as expected, so there is no decoded value to compare.
      if (!state) continue;
      const std::string key = field.pointer;
      long double got = 0;
      // A pointer that matches none of the first three branches is read as the inode, so a new row
      // in the table for another field needs a branch of its own.
      if (key == "/cleanupReports/0/count")
        got = static_cast<long double>(state->cleanupReports->front().count);
      else if (key == "/operations/0/date")
        got = state->operations[0].date;
      else if (key.ends_with("device"))
        got = state->operations[0].destinationIdentity->device;
      else
        got = static_cast<long double>(state->operations[0].destinationIdentity->inode);
      EXPECT_EQ(got, *c.value) << field.pointer << " = " << c.raw;
    }
  }
}

// NumberRules cannot see this, because -0.0 == 0 is true; only the sign bit tells the two zeros
// apart.
TEST(StateCodecTest, NegativeZeroDateKeepsItsSign) {
  std::optional<SavedState> state = decodeSavedState(withRawValue(Json::json_pointer("/operations/0/date"), "-0.0"));
  ASSERT_TRUE(state);
  EXPECT_TRUE(std::signbit(state->operations[0].date));
}

// A state with every kind of record, each date set to `date`.
SavedState stateWithDates(Date date) {
  // The values sit at the edges of what the format must carry: the int64 limits, quotes,
  // backslashes and control characters in names, an empty key, and a category path that is
  // repeated and one that has no size.
  SavedState state;
  StorageSnapshot snapshot;
  snapshot.id = Uuid::random();
  snapshot.date = date;
  // The negated date gives each state both signs of the value, so the 0.0 case also carries a
  // -0.0.
  snapshot.week = -date;
  snapshot.sizes = {{"/a", std::numeric_limits<int64_t>::min()}, {"/b", std::numeric_limits<int64_t>::max()}};
  snapshot.names = {{"/a", "Ä \"quoted\" \\ \t\n"}, {"", ""}};
  snapshot.categoryPaths = {"/a", "/b", "/missing", "/a"};
  // Both snapshots share one id, so a codec that merged or refused duplicate ids would fail. Only
  // the second gets a scopeVersion, which covers the field both unset and set.
  state.snapshots = {snapshot, snapshot};
  state.snapshots[1].scopeVersion = kCurrentScopeVersion;
  state.operations = {OperationRecord::make(OperationRecord::Kind::move, "/o", "/d", std::nullopt, std::nullopt),
                      OperationRecord::make(OperationRecord::Kind::trash, "/ö", "/🗑", 0,
                                            FileIdentity{std::numeric_limits<int32_t>::min(),
                                                         std::numeric_limits<uint64_t>::max(), -1, 999999999})};
  // `make` is given no date, so it is overwritten here to put the value under test into the
  // operations as well.
  for (OperationRecord& operation : state.operations) operation.date = date;
  state.growthBaseline = GrowthBaseline{date, {{"app", 1}}, {{"app", "App"}}, 1};
  state.growthAlerts = {{GrowthAlert{Uuid::random(), "App", 2000000000, date}}};
  // Between them the two reports have each of freeBefore, freeAfter and measuredAt once present
  // and once absent. The -6 shows that a negative amount must survive.
  state.cleanupReports = {{CleanupReport{Uuid::random(), date, 3, 4, 5, std::nullopt, date},
                           CleanupReport{Uuid::random(), date, 0, 0, std::nullopt, -6, std::nullopt}}};
  return state;
}

// Unlike ==, this tells 0.0 from -0.0, and it also treats a NaN as equal to an identical NaN.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(StateCodecTest, EncodeThenDecodeKeepsEveryBit) {
  // These doubles are hard to print and read back exactly. 0.1 + 0.2 needs 17 significant digits
  // (0.30000000000000004), nextafter(1.0, 2.0) differs from 1 only in its last bit, and denorm_min
  // is the smallest positive double. The literal 9007199254740993.0 is 2 to the 53rd plus 1, which
  // is already rounded to 9007199254740992 when compiled.
  const std::vector<double> dates = {0.0,
                                     -0.0,
                                     0.1 + 0.2,
                                     1e-300,
                                     7e22,
                                     -978307200.0,
                                     757382400.123456789,
                                     -63114076800.0,
                                     9007199254740993.0,
                                     1e18,
                                     std::numeric_limits<double>::denorm_min(),
                                     std::numeric_limits<double>::max(),
                                     std::numeric_limits<double>::lowest(),
                                     std::nextafter(1.0, 2.0)};
  for (double date : dates) {
    const SavedState state = stateWithDates(date);
    EXPECT_EQ(testing::roundTripFault(state), std::nullopt) << date;
    // The state is decoded again here so that the date, its negated copy in `week` and the
    // optional measuredAt can be compared bit by bit, whatever equality the state types use.
    std::optional<SavedState> decoded = decodeSavedState(encodeSavedState(state));
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(sameBits(decoded->operations[1].date, date)) << date;
    EXPECT_TRUE(sameBits(decoded->snapshots[0].week, -date)) << date;
    EXPECT_TRUE(sameBits(*decoded->cleanupReports->front().measuredAt, date)) << date;
  }
}

TEST(StateCodecTest, EncodingIsCompactAndLeavesAbsentValuesOut) {
  SavedState state;
  state.operations = {OperationRecord::make(OperationRecord::Kind::move, "/o", "/d", std::nullopt, std::nullopt)};
  StorageSnapshot snapshot;
  state.snapshots = {snapshot};
  const std::string encoded = encodeSavedState(state);
  // This asks for more than missing white space. Json keeps object keys sorted, so the encoder
  // must also write its keys in sorted order and print numbers as dump does, or the texts differ.
  EXPECT_EQ(encoded, Json::parse(encoded).dump());  // no white space outside strings
  const Json document = Json::parse(encoded);
  // Absent lists are written as empty arrays, while an absent baseline, and absent fields within a
  // record, get no key at all.
  EXPECT_EQ(document["growthAlerts"], Json::array());
  EXPECT_EQ(document["cleanupReports"], Json::array());
  EXPECT_FALSE(document.contains("growthBaseline"));
  EXPECT_FALSE(document["operations"][0].contains("bytes"));
  EXPECT_FALSE(document["operations"][0].contains("destinationIdentity"));
  EXPECT_EQ(document["operations"][0]["kind"], "move");
  EXPECT_FALSE(document["snapshots"][0].contains("scopeVersion"));
  EXPECT_TRUE(document["operations"][0]["date"].is_number());
}

TEST(StateCodecTest, FreedBytesOfAReportAreAnAddedKeyOlderDocumentsDoWithout) {
  // The full document predates the key.
  const std::optional<SavedState> older = decodeSavedState(fullDocument().dump());
  ASSERT_TRUE(older);
  EXPECT_EQ(older->cleanupReports->front().freed, std::nullopt);
  // A report without the value must not gain the key on rewriting, not even as null or 0, since
  // that would turn "unknown" into a statement.
  EXPECT_FALSE(Json::parse(encodeSavedState(*older))["cleanupReports"][0].contains("freed"));

  SavedState state = *older;
  state.cleanupReports->front().freed = 2048;
  const Json written = Json::parse(encodeSavedState(state));
  EXPECT_EQ(written["cleanupReports"][0]["freed"], 2048);
  // The freed amount stands beside the estimate and does not replace it, so 4096 must still be
  // there.
  EXPECT_EQ(written["cleanupReports"][0]["estimated"], 4096);
  const std::optional<SavedState> decoded = decodeSavedState(written.dump());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->cleanupReports->front().freed, 2048);
}

// A key added beyond the format's tables is read when it holds what this
// version writes there; anything else leaves the record as if it were absent,
// as an older reader would, and never fails the document.
TEST(StateCodecTest, AnAddedKeyOfTheWrongTypeReadsAsAbsent) {
  // `read` fetches the decoded member for the key at `pointer`, which lets one loop test any
  // number of keys. It is a function pointer, so its lambda must not capture.
  struct AddedKey {
    const char* pointer;
    std::optional<int64_t> (*read)(const SavedState&);
  };
  const std::vector<AddedKey> keys = {
      {"/cleanupReports/0/freed", [](const SavedState& s) { return s.cleanupReports->front().freed; }},
  };
  // The list includes numbers that are no valid int64: 1.5, -0.0 and 9223372036854775808, one past
  // the maximum. In a required field such as "count", -0.0 and that last number fail the whole
  // document; here they only drop the key.
  const std::vector<const char*> wrongValues = {
      R"("a lot")", R"("12")", "1.5", "-0.0", "[1,2]", "[]", "{}", "null", "true", "9223372036854775808",
  };
  for (const AddedKey& key : keys) {
    const std::optional<SavedState> without = decodeSavedState(fullDocument().dump());
    ASSERT_TRUE(without);
    // The comparison below means something only if the reference state really lacks the value, so
    // that is checked first.
    ASSERT_EQ(key.read(*without), std::nullopt);
    for (const char* raw : wrongValues) {
      const std::string document = withRawValue(Json::json_pointer(key.pointer), raw);
      const std::optional<SavedState> state = decodeSavedState(document);
      ASSERT_TRUE(state) << key.pointer << " = " << raw;
      // Comparing the whole state shows that the bad value also left the other fields and records
      // untouched.
      EXPECT_EQ(*state, *without) << key.pointer << " = " << raw;
    }
    // A decoder that ignored the key altogether would pass the loop above, so a valid value must
    // be seen to arrive.
    const std::optional<SavedState> written = decodeSavedState(withRawValue(Json::json_pointer(key.pointer), "2048"));
    ASSERT_TRUE(written);
    EXPECT_EQ(key.read(*written), 2048) << key.pointer;
  }
}

TEST(StateCodecTest, WritesUuidsUpperCaseAndDropsUnknownKeys) {
  Json input = fullDocument();
  // The same id as in the full document, in lower case. Decoding accepts either case and encoding
  // settles on upper case.
  input["snapshots"][0]["id"] = "5b2c1e8a-0f43-4d7e-9a61-3c8b2d4e6f10";
  input["operations"][0]["destinationIdentity"]["volume"] = "x";
  input["extra"] = 1;
  input["growthAlerts"][0]["seen"] = true;
  std::optional<SavedState> state = decodeSavedState(input.dump());
  ASSERT_TRUE(state);
  const Json output = Json::parse(encodeSavedState(*state));
  EXPECT_EQ(output["snapshots"][0]["id"], "5B2C1E8A-0F43-4D7E-9A61-3C8B2D4E6F10");
  EXPECT_FALSE(output.contains("extra"));
  EXPECT_FALSE(output["growthAlerts"][0].contains("seen"));
  EXPECT_FALSE(output["operations"][0]["destinationIdentity"].contains("volume"));
  Json expected = fullDocument();
  // Json compares objects without regard to the order keys were written in, and numbers by value,
  // so a whole-second date may be written as an integer or with a fraction part.
  EXPECT_EQ(output, expected);  // nothing else changed either
}

TEST(StateCodecTest, TextThatIsNotUtf8IsReplacedNotThrown) {
  SavedState state;
  state.operations = {OperationRecord::make(OperationRecord::Kind::trash,
                                            "/bad\xFF"
                                            "name",
                                            "/d\xC3", std::nullopt, std::nullopt)};
  StorageSnapshot snapshot;
  // Map keys need the same treatment as values: here the key ends in a cut-off three-byte sequence
  // and the value is a lone continuation byte.
  snapshot.names = {{"/k\xE2\x82", "n\x80"}};
  state.snapshots = {snapshot};
  std::string encoded;
  // Json's own dump throws on invalid UTF-8 by default, so an encoder that relied on that default
  // would lose the whole state over one odd file name.
  ASSERT_NO_THROW(encoded = encodeSavedState(state));
  std::optional<SavedState> decoded = decodeSavedState(encoded);
  ASSERT_TRUE(decoded);
  // EF BF BD is U+FFFD, the replacement character. The original bytes cannot be recovered from it,
  // so the decoded path no longer names the same file; storableText tells the two apart below.
  EXPECT_EQ(decoded->operations[0].original, "/bad\xEF\xBF\xBDname");
  EXPECT_EQ(decoded->operations[0].destination, "/d\xEF\xBF\xBD");
  EXPECT_FALSE(storableText(state.operations[0].original));
  EXPECT_TRUE(storableText(decoded->operations[0].original));
}

TEST(StateCodecTest, DatesThatAreNotFiniteStillWriteAReadableDocument) {
  // JSON has no spelling for infinity or NaN, and null would not do, because an operation whose
  // date is null fails the document. The encoder must therefore write some finite number; which
  // one is left open here.
  for (double date : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::quiet_NaN()}) {
    std::optional<SavedState> decoded = decodeSavedState(encodeSavedState(stateWithDates(date)));
    ASSERT_TRUE(decoded) << date;
    EXPECT_TRUE(std::isfinite(decoded->operations[0].date));
  }
}

// storableText agrees with what the decoder accepts inside a string.
TEST(StateCodecTest, StorableTextIsExactlyValidUtf8) {
  // The valid rows sit right at the borders of the allowed ranges: U+D7FF and U+E000 enclose the
  // surrogates, and U+10FFFF is the last code point. The row with an embedded NUL passes its
  // length, since a plain literal would end at the NUL.
  const std::vector<std::pair<std::string, bool>> texts = {
      {"", true},
      {"/Users/ada/Library/Caches", true},
      {"Caf\xC3\xA9", true},
      {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"\xED\x9F\xBF", true},      // U+D7FF
      {"\xEE\x80\x80", true},      // U+E000
      {std::string("a\0b", 3), true},
      {"\x80", false},              // lone continuation byte
      {"\xC3", false},              // truncated
      {"\xE2\x82", false},          // truncated
      {"\xC0\xAF", false},          // overlong
      {"\xC1\xBF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong
      {"\xF0\x80\x80\xAF", false},  // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xFF", false},
      {"\xC3\x28", false},  // bad continuation
      {"\xE2\x28\xA1", false},
  };
  for (const auto& [text, valid] : texts) {
    EXPECT_EQ(storableText(text), valid) << ::testing::PrintToString(text);
    // The text goes under an unknown key, so this also shows that strings the decoder otherwise
    // discards are still checked for valid UTF-8.
    std::string document = R"({"snapshots":[],"operations":[],"x":")";
    // JSON does not allow a raw NUL in a string, so it is written as an escape. A new row
    // containing a quote, a backslash or another control character would need escaping here too.
    for (char c : text) document += c == '\0' ? std::string("\\u0000") : std::string(1, c);
    document += "\"}";
    EXPECT_EQ(decodeSavedState(document).has_value(), valid) << ::testing::PrintToString(text);
  }
}

TEST(StateCodecTest, HostileInputsFailWithoutCrashing) {
  // Deep nesting would exhaust the stack of a decoder that recursed without a limit, both where
  // brackets are closed and where they are not. The row of zeros is well-formed JSON, but its
  // number, 10 to the power 100000, overflows a double and must fail even under an unknown key.
  const std::vector<std::string> inputs = {
      std::string(200000, '['),
      std::string(200000, '{'),
      "{\"snapshots\":" + std::string(100000, '[') + std::string(100000, ']') + ",\"operations\":[]}",
      "{\"snapshots\":[],\"operations\":[],\"x\":" + std::string(100000, '[') + "}",
      std::string("{\"snapshots\":[],\"operations\":[],\"x\":1") + std::string(100000, '0') + "}",
      std::string("{\"snapshots\":[],\"operations\":[],\"x\":\"") + std::string(1 << 20, 'a'),
      std::string("\0\0\0", 3),
  };
  for (const std::string& input : inputs) EXPECT_FALSE(decodeSavedState(input)) << input.substr(0, 40);
}

TEST(StateCodecTest, LargeListsDecode) {
  std::string document = R"({"snapshots":[],"operations":[)";
  // The records are identical, ids included, and carry only the required fields, so neither the
  // length of the list nor repeated ids may cause a refusal.
  for (int i = 0; i < 100000; ++i) {
    if (i) document += ',';
    document +=
        R"({"id":"C4F1A2B3-7D8E-4F90-A1B2-C3D4E5F60718","kind":"move","original":"/o","destination":"/d","date":1})";
  }
  document += "]}";
  std::optional<SavedState> state = decodeSavedState(document);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->operations.size(), 100000u);
}

}  // namespace
}  // namespace volmira
