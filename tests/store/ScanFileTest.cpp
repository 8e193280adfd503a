// Scan files in ncdu's export format: hostile files refused with their reason,
// what ncdu and gdu write read as they count it, and a written scan read back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>

#include "TestSupport.h"
#include "scan/DiskScanner.h"
#include "store/ScanFile.h"

namespace volmira {
namespace {

using testing::TempDir;
using testing::writeFile;

std::string reasonOf(const std::variant<OpenedScan, ScanFileRefusal>& result) {
  if (const auto* refusal = std::get_if<ScanFileRefusal>(&result)) return refusal->reason;
  return "";
}

const OpenedScan& opened(const std::variant<OpenedScan, ScanFileRefusal>& result) {
  if (const auto* refusal = std::get_if<ScanFileRefusal>(&result)) ADD_FAILURE() << refusal->reason;
  static const OpenedScan none;
  const auto* scan = std::get_if<OpenedScan>(&result);
  return scan ? *scan : none;
}

const std::string kHead = R"([1,2,{"progname":"ncdu","progver":"1.18","timestamp":1700000000},)";

std::string nested(size_t depth) {
  std::string text = kHead + R"([{"name":"/r"})";
  for (size_t i = 0; i < depth; ++i) text += R"(,[{"name":"d"})";
  for (size_t i = 0; i < depth; ++i) text += "]";
  return text + "]]";
}

struct HostileCase {
  const char* label;
  std::string text;
  std::string reason;
};

TEST(ScanFileReaderTest, HostileFilesAreRefusedWithTheirReason) {
  const HostileCase cases[] = {
      {"empty", "", "it is empty"},
      {"not JSON", "hello", "it is not JSON"},
      {"a state document", R"({"snapshots":[]})", "it is not a scan in the export format of ncdu"},
      {"wrong major version", R"([2,0,{},[{"name":"/r"}]])", "its format version 2 is not one Volmira knows"},
      {"no metadata", R"([1,2,[{"name":"/r"}]])", "it is not a scan in the export format of ncdu"},
      {"no tree", R"([1,2,{}])", "it holds no scan"},
      {"a file as its root", kHead + R"({"name":"/r"}])", "its first item is not a folder"},
      {"a relative root", kHead + R"([{"name":"r"}]])", "its root is not a whole path"},
      {"a root with ..", kHead + R"([{"name":"/a/../etc"}]])", "its root path is not plain"},
      {"a name with a slash", kHead + R"([{"name":"/r"},{"name":"a/b"}]])", "a name in it holds “/”"},
      {"a name that is ..", kHead + R"([{"name":"/r"},{"name":".."}]])", "a name in it is “..”"},
      {"a folder named .", kHead + R"([{"name":"/r"},[{"name":"."}]]])", "a name in it is “.”"},
      {"a NUL in a name", kHead + R"([{"name":"/r"},{"name":"a\u0000b"}]])", "a name in it holds a NUL character"},
      {"an empty name", kHead + R"([{"name":"/r"},{"name":""}]])", "an item in it has an empty name"},
      {"no name", kHead + R"([{"name":"/r"},{"dsize":1}]])", "an item in it has no name"},
      {"a name of a number", kHead + R"([{"name":"/r"},{"name":5}]])", "a name in it is not text"},
      {"a negative size", kHead + R"([{"name":"/r"},{"name":"a","dsize":-1}]])",
       "a size in it is not a whole number of bytes"},
      {"a fractional size", kHead + R"([{"name":"/r"},{"name":"a","dsize":1.5}]])",
       "a size in it is not a whole number of bytes"},
      {"sizes beyond counting", kHead + R"([{"name":"/r"},{"name":"a","dsize":1e30}]])",
       "a size in it is not a whole number of bytes"},
      {"sizes that overflow their sum",
       kHead + "[{\"name\":\"/r\"}" +
           [] {
             std::string items;
             for (int i = 0; i < 200; ++i)
               items += ",{\"name\":\"f" + std::to_string(i) + "\",\"dsize\":72057594037927936}";
             return items;
           }() +
           "]]",
       "its sizes add up to more than Volmira can count"},
      {"a number in a folder", kHead + R"([{"name":"/r"},5]])", "an item in it is neither a file nor a folder"},
      {"a folder without its item", kHead + R"([{"name":"/r"},[5]]])",
       "a folder in it does not begin with its own item"},
      {"truncated in a name", kHead + R"([{"name":"/r"},{"name":"ab)", "it ends before the scan does"},
      {"truncated between items", kHead + R"([{"name":"/r"},{"name":"a"},)", "it ends before the scan does"},
      {"truncated in a literal", kHead + R"([{"name":"/r","read_error":tr)", "it ends before the scan does"},
      {"text after the scan", kHead + R"([{"name":"/r"}]] x)", "text follows the scan"},
      {"a second document", kHead + R"([{"name":"/r"}]][])", "text follows the scan"},
      {"a missing comma", kHead + R"([{"name":"/r"}{"name":"a"}]])", "it is not JSON"},
      {"a lone surrogate", kHead + R"([{"name":"/r"},{"name":"\udc00"}]])", "it is not JSON"},
      {"a raw control character", kHead + "[{\"name\":\"/r\"},{\"name\":\"a\tb\"}]]", "it is not JSON"},
      {"a leading zero", kHead + R"([{"name":"/r"},{"name":"a","dsize":01}]])", "it is not JSON"},
      {"a name longer than a name can be", kHead + R"([{"name":"/r"},{"name":")" + std::string(2000, 'n') + R"("}]])",
       "a name in it is longer than 1024 bytes"},
      {"a text longer than any path", kHead + R"([{"name":"/r"},{"x":")" + std::string(100000, 'n') + R"("}]])",
       "a text in it is longer than 8192 bytes"},
      {"a path longer than any path",
       kHead + R"([{"name":"/r"})" +
           [] {
             std::string open;
             for (int i = 0; i < 40; ++i) open += ",[{\"name\":\"" + std::string(250, 'd') + "\"}";
             return open + std::string(40, ']');
           }() +
           "]]",
       "a path in it is longer than 8192 bytes"},
      {"folders deeper than any tree", nested(kMaximumScanDepth + 1), "its folders nest deeper than 1024 levels"},
      {"arrays deeper than any tree in an unknown key",
       kHead + R"([{"name":"/r","x":)" + std::string(5000, '[') + std::string(5000, ']') + "}]]",
       "its folders nest deeper than 1024 levels"},
  };
  for (const HostileCase& c : cases) {
    EXPECT_EQ(reasonOf(readScanText(c.text)), c.reason) << c.label;
  }
  // Just within the limits, the same shapes are read.
  EXPECT_EQ(reasonOf(readScanText(nested(kMaximumScanDepth - 1))), "");
  EXPECT_EQ(scanFileNotice({"it is not JSON"}), "This file is not a scan Volmira can open: it is not JSON.");
}

TEST(ScanFileReaderTest, FilesThatAreNoScanFileAreRefusedBeforeReading) {
  TempDir dir;
  // Sparse: ten gigabytes that take no room.
  const std::string huge = dir / "huge.json";
  writeFile(huge, kHead);
  ASSERT_EQ(truncate(huge.c_str(), 10'000'000'000LL), 0);
  EXPECT_EQ(reasonOf(readScanFile(huge)), "it is larger than 4 GiB");
  const std::string fifo = dir / "fifo.json";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(reasonOf(readScanFile(fifo)), "it is not a regular file");
  EXPECT_EQ(reasonOf(readScanFile(dir.path())), "it is not a regular file");
  writeFile(dir / "scan.json.gz", std::string("\x1f\x8b\x08\x00", 4) + "rest");
  EXPECT_EQ(reasonOf(readScanFile(dir / "scan.json.gz")), "it is compressed; decompress it first");
  writeFile(dir / "scan.zst", std::string("\x28\xb5\x2f\xfd", 4) + "rest");
  EXPECT_EQ(reasonOf(readScanFile(dir / "scan.zst")), "it is compressed; decompress it first");
  writeFile(dir / "scan.ncdu", std::string("\xbfncduEX1", 8) + "blocks");
  EXPECT_EQ(reasonOf(readScanFile(dir / "scan.ncdu")),
            "it is in ncdu's binary export format; export the scan as JSON (ncdu -o)");
  EXPECT_EQ(reasonOf(readScanFile(dir / "missing.json")), "it cannot be read: No such file or directory");
}

TEST(ScanFileReaderTest, NcduHardLinksCountOnceOnTheirDeviceAndUnknownKeysAreSkipped) {
  // ncdu writes "dev" only where it changes; a folder on another device has its own inodes.
  const std::string text = kHead + R"(
[{"name":"/srv/data","asize":4096,"dsize":4096,"dev":2049,"future":{"a":[1,{"b":null}]}},
 {"name":"one","dsize":8192,"ino":7,"hlnkc":true,"nlink":2,"uid":0,"mode":33188,"mtime":1600000000},
 [{"name":"sub","dsize":4096},
  {"name":"two","dsize":8192,"ino":7,"hlnkc":true,"nlink":2}],
 [{"name":"mnt","dsize":4096,"dev":2050},
  {"name":"other","dsize":8192,"ino":7,"hlnkc":true,"nlink":2}],
 [{"name":"locked","dsize":4096,"read_error":true}],
 {"name":"skipped","excluded":"pattern"},
 {"name":"mount","excluded":"otherfs"},
 {"name":"fifo","notreg":true},
 {"name":"caf\u00e9 \"q\"","dsize":512}
]])";
  const auto result = readScanText(text);
  const OpenedScan& scan = opened(result);
  EXPECT_EQ(scan.program, "ncdu");
  EXPECT_EQ(scan.programVersion, "1.18");
  EXPECT_EQ(scan.timestamp, 1700000000);
  EXPECT_EQ(scan.entries, 9);  // the excluded two are not in the tree
  EXPECT_EQ(scan.root.path(), "/srv/data");
  EXPECT_EQ(scan.root.bytes(), 4096 + 8192 + 4096 + 4096 + 8192 + 4096 + 512);
  EXPECT_EQ(scan.unreadablePaths, std::vector<std::string>{"/srv/data/locked"});
  EXPECT_EQ(scan.excludedPaths, (std::vector<std::string>{"/srv/data/skipped", "/srv/data/mount"}));
  bool sawSecondName = false;
  for (const Entry& child : scan.root.children()) {
    if (child.name() == "sub") {
      ASSERT_EQ(child.children().size(), 1u);
      EXPECT_EQ(child.children()[0].path(), "/srv/data/sub/two");
      EXPECT_EQ(child.children()[0].bytes(), 0) << "the second name of the same file";
      sawSecondName = true;
    }
    if (child.name() == "locked") {
      EXPECT_TRUE(child.unreadable());
    }
    if (child.name() == "one") {
      EXPECT_EQ(child.itemModified(), dateFromUnixSeconds(1600000000));
      EXPECT_EQ(scan.figures.of(child).atLeast, 0) << "another name keeps it";
    }
  }
  EXPECT_TRUE(sawSecondName);
  EXPECT_TRUE(std::any_of(scan.root.children().begin(), scan.root.children().end(),
                          [](const Entry& e) { return e.name() == "café \"q\""; }));
}

// Every JSON escape in a name reads as the character it stands for; one that is none is refused.
TEST(ScanFileReaderTest, EachEscapeInANameReadsAsItsCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(q\"q)", "q\"q"},
      {R"(b\\s)", "b\\s"},
      {R"(a\bz)", "a\bz"},
      {R"(a\fz)", "a\fz"},
      {R"(a\nz)", "a\nz"},
      {R"(a\rz)", "a\rz"},
      {R"(a\tz)", "a\tz"},
      {R"(caf\u00e9)", "caf\xc3\xa9"},
      {R"(\ud83d\ude00)", "\xf0\x9f\x98\x80"},
  };
  for (const auto& [escaped, name] : cases) {
    const auto result = readScanText(kHead + R"([{"name":"/r"},{"name":")" + escaped + R"(","dsize":1}]])");
    const auto children = opened(result).root.children();
    ASSERT_EQ(children.size(), 1u) << escaped;
    EXPECT_EQ(children.front().name(), name) << escaped;
  }
  EXPECT_EQ(reasonOf(readScanText(kHead + R"([{"name":"/r"},{"name":"a\/b"}]])")), "a name in it holds “/”");
  EXPECT_EQ(reasonOf(readScanText(kHead + R"([{"name":"/r"},{"name":"a\xb"}]])")), "it is not JSON");
  EXPECT_EQ(reasonOf(readScanText(kHead + R"([{"name":"/r"},{"name":"a\)")), "it ends before the scan does");
}

TEST(ScanFileReaderTest, ALinkCountAboveOneMakesAHardLinkWithoutItsFlag) {
  const std::string text = kHead + R"([{"name":"/t","dsize":0,"dev":1},
 {"name":"a","dsize":8192,"ino":9,"nlink":2},{"name":"b","dsize":8192,"ino":9,"nlink":2},
 {"name":"c","dsize":512,"ino":10,"nlink":1},{"name":"d","dsize":512,"ino":10,"nlink":1}]])";
  const auto result = readScanText(text);
  // a and b are one file; c and d only share an inode number, which a file of one name cannot.
  EXPECT_EQ(opened(result).root.bytes(), 8192 + 512 + 512);
}

TEST(ScanFileReaderTest, GduMarksOnlyTheNamesItDidNotCount) {
  const std::string text = R"([1,2,{"progname":"gdu","progver":"5.22.0","timestamp":1700000000},
[{"name":"/t","mtime":1},
 [{"name":"a","mtime":1},{"name":"f1","asize":100000,"dsize":102400,"mtime":1}],
 [{"name":"c","mtime":1},{"name":"link","asize":100000,"dsize":102400,"mtime":1,"ino":5,"hlnkc":true}]
]])";
  const auto result = readScanText(text);
  const OpenedScan& scan = opened(result);
  EXPECT_EQ(scan.root.bytes(), 102400);
}

// What a scanned tree becomes as a file, read back: the same sizes, folders
// and the items the scan left out.
TEST(ScanFileWriterTest, AWrittenScanReadsBackWithItsSizesAndLeftOutItems) {
  TempDir dir;
  const std::string tree = dir / "tree";
  writeFile(tree + "/a/one.bin", std::string(10000, 'x'));
  writeFile(tree + "/b/nested/two.bin", std::string(3000, 'y'));
  writeFile(tree + "/skip/hidden.bin", std::string(50000, 'z'));
  writeFile(tree + "/we\"ird\\\nname", "q");
  ASSERT_EQ(link((tree + "/a/one.bin").c_str(), (tree + "/b/link.bin").c_str()), 0);
  ASSERT_EQ(symlink("/etc", (tree + "/to-etc").c_str()), 0);
  DiskScanner scanner(std::make_shared<StopFlag>(), [](int64_t, const std::string&) {});
  scanner.setLeftOutFolders({tree + "/skip"});
  std::optional<Entry> root = scanner.scan(tree);
  ASSERT_TRUE(root);
  ASSERT_EQ(scanner.leftOut().size(), 1u);
  ExportOptions options;
  options.timestamp = 1700000000;
  options.excluded.push_back({scanner.leftOut()[0].path, ExcludedItem::Why::rule});
  const std::string file = dir / "scan.json";
  platform::Result<int64_t> written = exportScan(*root, file, options);
  ASSERT_TRUE(written.ok()) << written.error().text;
  EXPECT_EQ(written.value(), scanner.count() + 1);

  const auto result = readScanFile(file);
  const OpenedScan& scan = opened(result);
  EXPECT_EQ(scan.program, "volmira");
  EXPECT_EQ(scan.timestamp, 1700000000);
  EXPECT_EQ(scan.entries, scanner.count());
  EXPECT_EQ(scan.root.path(), tree);
  EXPECT_EQ(scan.root.bytes(), root->bytes());
  // Without the sharing check's figures the file promises nothing.
  EXPECT_EQ(scan.figures.of(scan.root).atLeast, 0);
  EXPECT_EQ(scan.excludedPaths, std::vector<std::string>{tree + "/skip"});
  const std::string bytes = testing::readFile(file);
  EXPECT_NE(bytes.find(R"({"name":"skip","excluded":"pattern"})"), std::string::npos);
  EXPECT_EQ(bytes.find("othfs"), std::string::npos);
  EXPECT_NE(bytes.find(R"("name":"we\"ird\\\u000aname")"), std::string::npos);
  EXPECT_NE(bytes.find(R"("name":"to-etc","asize":4)"), std::string::npos);
  EXPECT_NE(bytes.find(R"("notreg":true)"), std::string::npos);
  EXPECT_NE(bytes.find(R"("hlnkc":true,"nlink":2)"), std::string::npos);
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* item = readdir(d))
      if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0) names.push_back(item->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// What removing each entry frees goes into the file where it differs from
// what a reader assumes, and comes back the same; without the sharing
// check's figures the file promises nothing.
TEST(ScanFileWriterTest, WhatEachEntryFreesReadsBackAndIsNeverPromisedUnknown) {
  TempDir dir;
  auto leaf = [](const std::string& path, int64_t bytes) {
    EntryFields fields;
    fields.path = path;
    fields.bytes = bytes;
    return Entry(std::move(fields));
  };
  const Entry reflinked = leaf("/t/a", 8192);
  const Entry plain = leaf("/t/sub/b", 4096);
  const Entry sub("/t/sub", "sub", 4096 + 4096, true, {plain}, false);
  const Entry root("/t", "/t", 4096 + 8192 + 8192, true, {reflinked, sub}, false);
  // a shares its blocks with files the scan met inside /t only.
  auto figures = std::make_shared<const FreeableFigures>(
      root,
      std::vector<std::pair<const void*, Freeable>>{{reflinked.key(), Freeable{0, 8192, 0, 0}},
                                                    {root.key(), Freeable{12288, 20480, 0, 0}}},
      false);
  struct Case {
    const char* what;
    std::shared_ptr<const FreeableFigures> figures;
    Freeable root, a, sub, b;
  };
  const Case cases[] = {
      {"the check's figures", figures, {12288, 20480, 0, 0}, {0, 8192, 0, 0}, {8192, 8192, 0, 0}, {4096, 4096, 0, 0}},
      {"no figures", nullptr, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExportOptions options;
    options.figures = c.figures;
    const std::string file = dir / "figures.json";
    ASSERT_TRUE(exportScan(root, file, options).ok());
    const auto result = readScanFile(file);
    const OpenedScan& scan = opened(result);
    ASSERT_EQ(scan.root.children().size(), 2u);
    const Entry& readSub = scan.root.children()[0].name() == "sub" ? scan.root.children()[0] : scan.root.children()[1];
    const Entry& readA = scan.root.children()[0].name() == "a" ? scan.root.children()[0] : scan.root.children()[1];
    EXPECT_EQ(scan.figures.of(scan.root), c.root);
    EXPECT_EQ(scan.figures.of(readA), c.a);
    EXPECT_EQ(scan.figures.of(readSub), c.sub);
    EXPECT_EQ(scan.figures.of(readSub.children()[0]), c.b);
  }
  // Where only the proven figure is written, the likely one is no more than it.
  const auto result =
      readScanText(kHead + R"([{"name":"/t","dsize":0},{"name":"f","dsize":8192,"frees_at_least":4096}]])");
  const OpenedScan& scan = opened(result);
  EXPECT_EQ(scan.figures.of(scan.root), (Freeable{4096, 4096, 0, 0}));
}

TEST(ScanFileWriterTest, AFailedExportLeavesNothingUnderTheTargetsNameAndNoTemporaryFile) {
  TempDir dir;
  writeFile(dir / "tree/file", "x");
  DiskScanner scanner(std::make_shared<StopFlag>(), [](int64_t, const std::string&) {});
  std::optional<Entry> root = scanner.scan(dir / "tree");
  ASSERT_TRUE(root);
  // The target is a folder: the finished file cannot take its place.
  testing::makeDirectories(dir / "out/target.json");
  platform::Result<int64_t> written = exportScan(*root, dir / "out/target.json", {});
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().code, EISDIR);
  EXPECT_EQ(namesIn(dir / "out"), std::vector<std::string>{"target.json"});
  EXPECT_TRUE(namesIn(dir / "out/target.json").empty());
  // A folder that does not exist.
  EXPECT_FALSE(exportScan(*root, dir / "missing/target.json", {}).ok());
  // A file already there is replaced whole.
  writeFile(dir / "out/old.json", "old");
  ASSERT_TRUE(exportScan(*root, dir / "out/old.json", {}).ok());
  EXPECT_EQ(testing::readFile(dir / "out/old.json").rfind("[1,2,{\"progname\":\"volmira\"", 0), 0u);
  EXPECT_EQ(namesIn(dir / "out"), (std::vector<std::string>{"old.json", "target.json"}));
}

// The fuzz corpus: each file gives the same outcome whole and in pieces of any size.
TEST(ScanFileReaderTest, CorpusReadsTheSameWholeAndInPieces) {
  std::vector<std::string> files;
  if (DIR* d = opendir(SCAN_FILE_CORPUS)) {
    while (dirent* item = readdir(d))
      if (item->d_name[0] != '.') files.push_back(std::string(SCAN_FILE_CORPUS) + "/" + item->d_name);
    closedir(d);
  }
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    const std::string bytes = testing::readFile(file);
    auto whole = readScanText(bytes);
    for (size_t piece : {1, 3, 7}) {
      size_t at = 0;
      auto pieces = readScan([&](char* buffer, size_t room) -> long {
        const size_t count = std::min({room, piece, bytes.size() - at});
        std::memcpy(buffer, bytes.data() + at, count);
        at += count;
        return static_cast<long>(count);
      });
      ASSERT_EQ(whole.index(), pieces.index()) << file;
      if (whole.index() == 1) {
        EXPECT_EQ(reasonOf(whole), reasonOf(pieces)) << file;
      } else {
        EXPECT_TRUE(sameTree(std::get<0>(whole).root, std::get<0>(pieces).root)) << file;
      }
    }
  }
}

}  // namespace
}  // namespace volmira
