// Reading a scan file in the ncdu export format as a stream: a small pull
// parser for JSON, and the format's reader on top, which builds the tree folder
// by folder as each one closes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <utility>

#include "platform/DeviceInode.h"
#include "store/ScanFile.h"

namespace volmira {

namespace {

// Thrown from any depth of the parser or the format reader and turned into a ScanFileRefusal in
// readScan, so the functions between need no error returns.
struct Refused {
  std::string reason;
};

// Callers rely on this not returning: size() and identifier() read their optional straight after
// the check that calls it, and readValue() ends on it without a return.
[[noreturn]] void refuse(std::string reason) { throw Refused{std::move(reason)}; }

const char* const kNotJson = "it is not JSON";
const char* const kTruncated = "it ends before the scan does";

std::string limitText(size_t value) { return std::to_string(value); }

// The character a one-letter escape after a backslash stands for; 0 where the letter is not one ("u" is
// the escape of a code point).
char unescaped(int letter) {
  constexpr std::pair<char, char> kEscapes[] = {{'"', '"'},  {'\\', '\\'}, {'/', '/'},  {'b', '\b'},
                                                {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'}};
  for (const auto& [from, to] : kEscapes)
    if (from == letter) return to;
  return 0;
}

// JSON tokens one at a time, checking the grammar as it goes. Strings and
// numbers are bounded, so that memory never depends on the input's length.
class JsonPull {
 public:
  // text() belongs to key, string and number, boolean() to boolean. The token end comes only once
  // the outermost value is complete and nothing but white space follows it.
  enum class Token { beginArray, endArray, beginObject, endObject, key, string, number, boolean, null, end };

  // The buffer starts uninitialised, which is fine because only the bytes below size_, those that
  // `read` has filled, are looked at.
  explicit JsonPull(const std::function<long(char*, size_t)>& read)
      : read_(read), buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}

  // A state machine: state_ says what the grammar allows here, stack_ which containers are open.
  // The text [1,{"a":2}] comes out as beginArray, number, beginObject, key, number, endObject,
  // endArray, end. Commas and colons are consumed on the way and give no token.
  Token next() {
    for (;;) {
      const int c = peekNonSpace();
      // This has to come before the switch: after the outermost value the state is afterValue with
      // an empty stack, and stack_.back() would then be undefined.
      if (stack_.empty() && done_) {
        if (c != kEnd) refuse("text follows the scan");
        return Token::end;
      }
      // started_ is set by the first character that is not white space, so a file of blanks alone
      // is called empty rather than cut short.
      if (c == kEnd) refuse(started_ ? kTruncated : "it is empty");
      started_ = true;
      switch (state_) {
        case State::afterValue: {
          const char close = stack_.back() == 'o' ? '}' : ']';
          if (c == ',') {
            ++at_;
            // After a comma the closing bracket is no longer allowed, unlike right after an
            // opening one. So [] passes, while in [1,] the bracket reaches readValue() and is
            // refused.
            state_ = stack_.back() == 'o' ? State::key : State::value;
            continue;
          }
          if (c == close) return closeContainer();
          refuse(kNotJson);
        }
        case State::keyOrClose:
          if (c == '}') return closeContainer();
          [[fallthrough]];
        case State::key: {
          if (c != '"') refuse(kNotJson);
          ++at_;
          readString();
          // Looking ahead for the colon touches the buffer but not text_, so the key is still in
          // text() when the token is returned.
          if (peekNonSpace() != ':') refuse(peekNonSpace() == kEnd ? kTruncated : kNotJson);
          ++at_;
          state_ = State::value;
          return Token::key;
        }
        case State::valueOrClose:
          if (c == ']') return closeContainer();
          [[fallthrough]];
        case State::value:
          return readValue(c);
      }
    }
  }

  // A view into text_, which the next key, string or number overwrites: use or copy it before
  // calling next() again.
  std::string_view text() const { return text_; }
  bool boolean() const { return boolean_; }

  // Skips the value whose first token was `token`.
  void skip(Token token) {
    // Counts open containers. A scalar leaves the count at 0 and returns without reading on; for
    // [[1],2] it goes 1, 2, 1, 0 and stops at the outer bracket. The given token must begin a
    // value, since a closing one would take the count below zero.
    size_t open = 0;
    for (;;) {
      if (token == Token::beginArray || token == Token::beginObject) ++open;
      if (token == Token::endArray || token == Token::endObject) --open;
      if (open == 0) return;
      token = next();
    }
  }

 private:
  // The two "OrClose" states hold only directly after an opening bracket, where an empty container
  // may end at once.
  enum class State { value, valueOrClose, key, keyOrClose, afterValue };
  static constexpr int kEnd = -1;

  // Shows the next byte without taking it, and refills the buffer once it is used up. ended_ keeps
  // `read` from being called again after it has reported the end.
  int peek() {
    if (at_ == size_) {
      if (ended_) return kEnd;
      long got;
      // A read interrupted by a signal has delivered nothing and is simply repeated; any other
      // failure refuses the file with the system's own words.
      do {
        got = read_(buffer_.get(), kBufferSize);
      } while (got < 0 && errno == EINTR);
      if (got < 0) refuse(std::string("it cannot be read: ") + std::strerror(errno));
      if (got == 0) {
        ended_ = true;
        return kEnd;
      }
      size_ = static_cast<size_t>(got);
      at_ = 0;
    }
    // Through unsigned char, so that a byte 0xFF becomes 255 and is not taken for kEnd, which is
    // -1.
    return static_cast<unsigned char>(buffer_[at_]);
  }
  int get() {
    const int c = peek();
    if (c != kEnd) ++at_;
    return c;
  }
  int peekNonSpace() {
    for (;;) {
      const int c = peek();
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return c;
      ++at_;
    }
  }

  void push(char kind) {
    // The export's top array and each folder's first object add to the folders' nesting.
    if (stack_.size() >= kMaximumScanDepth + 3)
      refuse("its folders nest deeper than " + limitText(kMaximumScanDepth) + " levels");
    // One character per open container, so the limit above bounds this stack too, even inside
    // values that are being skipped.
    stack_.push_back(kind);
  }
  // Reached only from states in which a container is open, so the stack is not empty. The closed
  // container is itself a finished value of the one around it, hence the call to afterScalar().
  Token closeContainer() {
    ++at_;
    const char kind = stack_.back();
    stack_.pop_back();
    afterScalar();
    return kind == 'o' ? Token::endObject : Token::endArray;
  }
  // Ends a value of whatever kind. With no container left open, that value was the whole document,
  // and next() then accepts nothing but white space.
  void afterScalar() {
    state_ = State::afterValue;
    if (stack_.empty()) done_ = true;
  }

  // `c` has only been peeked at. Brackets and quotes are stepped over here, while literal() and
  // readNumber() read their first character again.
  Token readValue(int c) {
    switch (c) {
      case '[':
        ++at_;
        push('a');
        state_ = State::valueOrClose;
        return Token::beginArray;
      case '{':
        ++at_;
        push('o');
        state_ = State::keyOrClose;
        return Token::beginObject;
      case '"':
        ++at_;
        readString();
        afterScalar();
        return Token::string;
      case 't':
        literal("true");
        boolean_ = true;
        afterScalar();
        return Token::boolean;
      case 'f':
        literal("false");
        boolean_ = false;
        afterScalar();
        return Token::boolean;
      case 'n':
        literal("null");
        afterScalar();
        return Token::null;
      default:
        if (c == '-' || (c >= '0' && c <= '9')) {
          readNumber();
          afterScalar();
          return Token::number;
        }
        refuse(kNotJson);
    }
  }

  // Checks just the letters of the word. What follows is judged by next(): in [truex] the x is
  // neither a comma nor a bracket and is refused.
  void literal(std::string_view word) {
    for (char expected : word) {
      const int c = get();
      if (c == kEnd) refuse(kTruncated);
      if (c != expected) refuse(kNotJson);
    }
  }

  // Checks the JSON grammar of a number and keeps its text unconverted, so that the caller can
  // choose between signed, unsigned and date reading without losing digits.
  void readNumber() {
    text_.clear();
    auto digits = [&] {
      size_t count = 0;
      for (int c = peek(); c >= '0' && c <= '9'; c = peek()) {
        // Counts the whole text, sign, point and exponent included. As a number must end in a
        // digit, an accepted one has at most 64 characters.
        if (text_.size() >= 64) refuse("a number in it is too long");
        text_.push_back(static_cast<char>(get()));
        ++count;
      }
      if (count == 0) refuse(peek() == kEnd ? kTruncated : kNotJson);
      return count;
    };
    if (peek() == '-') text_.push_back(static_cast<char>(get()));
    const bool leadingZero = peek() == '0';
    // JSON allows a zero in front only when it stands alone: 0 and 0.5 pass, 01 does not. The
    // first digit has to be noted before digits() consumes it.
    if (digits() > 1 && leadingZero) refuse(kNotJson);
    if (peek() == '.') {
      text_.push_back(static_cast<char>(get()));
      digits();
    }
    if (peek() == 'e' || peek() == 'E') {
      text_.push_back(static_cast<char>(get()));
      if (peek() == '+' || peek() == '-') text_.push_back(static_cast<char>(get()));
      digits();
    }
  }

  // The first byte's high bits give the length, and each following byte carries six bits. U+20AC
  // takes the three-byte branch: 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C, which is E2 82 AC. Surrogates
  // have been combined or refused before this is called.
  void appendUtf8(uint32_t code) {
    if (code < 0x80) {
      text_.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      text_.push_back(static_cast<char>(0xC0 | (code >> 6)));
      text_.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      text_.push_back(static_cast<char>(0xE0 | (code >> 12)));
      text_.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      text_.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      text_.push_back(static_cast<char>(0xF0 | (code >> 18)));
      text_.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      text_.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      text_.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  // Exactly four digits in either letter case, the highest first: 20ac gives 0x20AC.
  uint32_t hex4() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const int c = get();
      if (c == kEnd) refuse(kTruncated);
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        value |= static_cast<uint32_t>(c - 'A' + 10);
      else
        refuse(kNotJson);
    }
    return value;
  }

  // The string after its opening quote. Bytes beyond ASCII are kept as they
  // are: names on disk need not be UTF-8.
  void readString() {
    text_.clear();
    for (;;) {
      // Tested on each round, before more is added, so the subtraction for `most` below cannot
      // wrap.
      if (text_.size() > kMaximumScanPathBytes)
        refuse("a text in it is longer than " + limitText(kMaximumScanPathBytes) + " bytes");
      // The plain run up to the next quote, backslash or control character, at once.
      if (at_ < size_) {
        size_t end = at_;
        // The run may go one byte past the limit, so that the check at the top of the loop sees
        // the excess. A text of exactly 8192 bytes followed by its quote passes; one of 8193 is
        // refused.
        const size_t most = std::min(size_, at_ + kMaximumScanPathBytes + 1 - text_.size());
        while (end < most) {
          const auto byte = static_cast<unsigned char>(buffer_[end]);
          if (byte == '"' || byte == '\\' || byte < 0x20) break;
          ++end;
        }
        text_.append(buffer_.get() + at_, end - at_);
        at_ = end;
        // With the buffer used up in the middle of a string, the next round skips the run and lets
        // get() refill it.
        if (at_ == size_ || text_.size() > kMaximumScanPathBytes) continue;
      }
      const int c = get();
      if (c == kEnd) refuse(kTruncated);
      if (c == '"') return;
      if (c < 0x20) refuse(kNotJson);
      // An ordinary byte arrives here when it is the first of a refilled buffer; the rest goes
      // through the run above again.
      if (c != '\\') {
        text_.push_back(static_cast<char>(c));
        continue;
      }
      const int escaped = get();
      if (escaped == kEnd) refuse(kTruncated);
      if (const char plain = unescaped(escaped)) {
        text_.push_back(plain);
        continue;
      }
      if (escaped != 'u') refuse(kNotJson);
      uint32_t code = hex4();
      if (code >= 0xD800 && code < 0xDC00) {
        if (get() != '\\' || get() != 'u') refuse(kNotJson);
        const uint32_t low = hex4();
        if (low < 0xDC00 || low >= 0xE000) refuse(kNotJson);
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      } else if (code >= 0xDC00 && code < 0xE000) {
        refuse(kNotJson);
      }
      appendUtf8(code);
    }
  }

  // A reference, not a copy: the caller's function must outlive the parser.
  const std::function<long(char*, size_t)>& read_;
  static constexpr size_t kBufferSize = 1 << 20;
  std::unique_ptr<char[]> buffer_;
  size_t at_ = 0;
  size_t size_ = 0;
  bool ended_ = false;
  bool started_ = false;
  bool done_ = false;
  State state_ = State::value;
  // 'a' for an array and 'o' for an object, the innermost last.
  std::vector<char> stack_;
  std::string text_;
  bool boolean_ = false;
};

using Token = JsonPull::Token;

// A whole number of the format (sizes, devices, inodes, dates): digits only,
// optionally negative where `negative` allows.
std::optional<int64_t> wholeNumber(std::string_view text) {
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up, so 1.5 and 1e3 give nothing, and neither does a value beyond
  // 64 bits.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}
// Separate from wholeNumber() because device and inode numbers may use all 64 bits, above the
// signed maximum. A minus sign is not accepted.
std::optional<uint64_t> unsignedNumber(std::string_view text) {
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Sizes beyond this are no real item's; sums of them still fit 64 bits.
constexpr int64_t kLargestSize = int64_t(1) << 56;

// One item's object.
struct Item {
  std::string name;
  // Tells an object without a name from one whose name is empty; the two are refused with
  // different reasons.
  bool named = false;
  int64_t dsize = 0;
  // When absent, the item is taken to lie on the device of the folder around it.
  std::optional<uint64_t> dev;
  std::optional<uint64_t> ino;
  bool hardLink = false;
  std::optional<uint64_t> links;
  bool readError = false;
  bool excluded = false;
  std::optional<int64_t> mtime;
  // Absent is not the same as 0: figuresOf() then falls back on what may be assumed about the
  // item.
  std::optional<int64_t> freesAtLeast;
  std::optional<int64_t> likelyFrees;
};

// The keys of an item's object that mean something here; any other is skipped.
enum class ItemKey { name, dsize, dev, ino, hlnkc, nlink, readError, excluded, mtime, frees, likely, other };
constexpr std::pair<std::string_view, ItemKey> kItemKeys[] = {
    {"name", ItemKey::name},
    {"dsize", ItemKey::dsize},
    {"dev", ItemKey::dev},
    {"ino", ItemKey::ino},
    {"hlnkc", ItemKey::hlnkc},
    {"nlink", ItemKey::nlink},
    {"read_error", ItemKey::readError},
    {"excluded", ItemKey::excluded},
    {"mtime", ItemKey::mtime},
    {kFreesAtLeastKey, ItemKey::frees},
    {kLikelyFreesKey, ItemKey::likely},
};

ItemKey itemKey(std::string_view key) {
  for (const auto& [text, which] : kItemKeys)
    if (text == key) return which;
  return ItemKey::other;
}

// Reads one file and is then spent. The top array holds a major version, a minor version, an
// object about the program and the tree, in that order. The program's name must be known before
// the tree is read, as it decides how hard links count and what removal is assumed to free.
class FormatReader {
 public:
  explicit FormatReader(const std::function<long(char*, size_t)>& read) : json_(read) {}

  OpenedScan read() {
    if (json_.next() != Token::beginArray) refuse("it is not a scan in the export format of ncdu");
    Token token = json_.next();
    const std::optional<int64_t> major = token == Token::number ? wholeNumber(json_.text()) : std::nullopt;
    if (!major) refuse("it is not a scan in the export format of ncdu");
    // Only the major version decides; below, the minor one just has to be a whole number.
    if (*major != 1) refuse("its format version " + std::string(json_.text()) + " is not one Volmira knows");
    if (json_.next() != Token::number || !wholeNumber(json_.text()))
      refuse("it is not a scan in the export format of ncdu");
    if (json_.next() != Token::beginObject) refuse("it is not a scan in the export format of ncdu");
    readMetadata();
    token = json_.next();
    if (token == Token::endArray) refuse("it holds no scan");
    if (token != Token::beginArray) refuse("its first item is not a folder");
    // Also consumes the root folder's closing bracket, so the next token belongs to the top array
    // again.
    readTree();
    // Anything a later version adds after the tree is skipped.
    while ((token = json_.next()) != Token::endArray) json_.skip(token);
    // This further call makes the parser look past the top array's end; without it, trailing text
    // would go unnoticed.
    if (json_.next() != Token::end) refuse("text follows the scan");
    // A member is not moved on return by itself; without std::move the whole tree would be copied.
    return std::move(scan_);
  }

 private:
  void readMetadata() {
    for (Token token = json_.next(); token != Token::endObject; token = json_.next()) {
      // Copied, because reading the value replaces the parser's text.
      const std::string key(json_.text());
      token = json_.next();
      if (key == "progname" && token == Token::string)
        scan_.program = json_.text();
      else if (key == "progver" && token == Token::string)
        scan_.programVersion = json_.text();
      else if (key == "timestamp" && token == Token::number)
        scan_.timestamp = wholeNumber(json_.text());
      else
        json_.skip(token);
    }
  }

  int64_t size(Token token, const char* what) {
    std::optional<int64_t> value = token == Token::number ? wholeNumber(json_.text()) : std::nullopt;
    // Negative, fractional and overlarge sizes are refused. At the limit of 2^56, up to 127 sizes
    // add up without overflow; checkedSum() guards longer sums.
    if (!value || *value < 0 || *value > kLargestSize)
      refuse(std::string("a ") + what + " in it is not a whole number of bytes");
    return *value;
  }
  uint64_t identifier(Token token, const char* what) {
    std::optional<uint64_t> value = token == Token::number ? unsignedNumber(json_.text()) : std::nullopt;
    if (!value) refuse(std::string("a ") + what + " number in it is not a whole number");
    return *value;
  }
  bool flag(Token token) {
    // Everything except false and null counts as set, so a 1 does too. skip() is needed for an
    // array or object given as the value, and reads nothing more for a scalar.
    const bool value = token == Token::boolean ? json_.boolean() : token != Token::null;
    json_.skip(token);
    return value;
  }

  // The object whose '{' was just read.
  Item readItem() {
    // Keys may come in any order, and unknown ones are skipped whole. On return the object's
    // closing brace has been consumed.
    Item item;
    for (Token token = json_.next(); token != Token::endObject; token = json_.next()) {
      // The key, read before the value replaces the text.
      const ItemKey which = itemKey(json_.text());
      token = json_.next();
      switch (which) {
        case ItemKey::name:
          if (token != Token::string) refuse("a name in it is not text");
          item.name = json_.text();
          item.named = true;
          break;
        case ItemKey::dsize:
          item.dsize = size(token, "size");
          break;
        case ItemKey::dev:
          item.dev = identifier(token, "device");
          break;
        case ItemKey::ino:
          item.ino = identifier(token, "inode");
          break;
        case ItemKey::hlnkc:
          item.hardLink = flag(token);
          break;
        case ItemKey::nlink:
          item.links = identifier(token, "link");
          break;
        case ItemKey::readError:
          item.readError = flag(token);
          break;
        case ItemKey::excluded:
          // Any text here marks the item as excluded, whatever the text says.
          item.excluded = token != Token::null && !(token == Token::boolean && !json_.boolean());
          json_.skip(token);
          break;
        case ItemKey::mtime:
          // Whole seconds; a fraction (written by some versions) is dropped.
          if (token == Token::number) {
            const std::string_view text = json_.text();
            item.mtime = wholeNumber(text.substr(0, text.find_first_of(".eE")));
            // With an exponent, the digits in front are not the value: 1.7e9 would be read as 1.
            // Such a date is dropped, whereas 1700000000.5 keeps its whole seconds.
            if (text.find_first_of("eE") != std::string_view::npos) item.mtime.reset();
          } else {
            json_.skip(token);
          }
          break;
        case ItemKey::frees:
          item.freesAtLeast = size(token, "freed size");
          break;
        case ItemKey::likely:
          item.likelyFrees = size(token, "freed size");
          break;
        case ItemKey::other:
          json_.skip(token);
          break;
      }
    }
    if (!item.named) refuse("an item in it has no name");
    // A file with more names than this one is a hard link, whether or not "hlnkc" says so.
    if (item.links && *item.links >= 2 && item.ino) item.hardLink = true;
    return item;
  }

  void checkName(const Item& item) {
    // Names are joined into paths, so one with a slash, or one of the two dot names, would make an
    // entry point somewhere other than into its folder.
    const std::string& name = item.name;
    if (name.empty()) refuse("an item in it has an empty name");
    if (name.size() > kMaximumScanNameBytes)
      refuse("a name in it is longer than " + limitText(kMaximumScanNameBytes) + " bytes");
    if (name.find('\0') != std::string::npos) refuse("a name in it holds a NUL character");
    if (name.find('/') != std::string::npos) refuse("a name in it holds “/”");
    if (name == "." || name == "..") refuse("a name in it is “" + name + "”");
  }

  // The root's name is the scanned folder's whole path.
  std::string rootPath(const Item& item) {
    std::string path = item.name;
    if (path.find('\0') != std::string::npos) refuse("a name in it holds a NUL character");
    if (path.empty() || path[0] != '/') refuse("its root is not a whole path");
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Walks the parts between slashes: /a//b yields "a" and then an empty part, and is refused.
    // The root "/" has no parts and skips the loop, and trailing slashes have already been
    // removed.
    for (size_t start = 1; start < path.size();) {
      size_t slash = path.find('/', start);
      if (slash == std::string::npos) slash = path.size();
      const std::string_view part(path.data() + start, slash - start);
      if (part.empty() || part == "." || part == "..") refuse("its root path is not plain");
      start = slash + 1;
    }
    if (path.size() > kMaximumScanPathBytes)
      refuse("a path in it is longer than " + limitText(kMaximumScanPathBytes) + " bytes");
    return path;
  }

  // A folder whose closing bracket has not been read yet. Its children gather here until
  // closeFolder() can work out its size.
  struct Folder {
    size_t pathLength;  // of `path_` before this folder's name
    Item item;
    // The folder's own device, or the inherited one, ready to be passed on to its children.
    uint64_t device;
    std::vector<Entry> children;
    Freeable freed;  // what the children free
  };

  // What removing an item frees: the file's figures where it gives them
  // (within the item's size, the likely one at least the proven one), else
  // `assumed` for both, with `unknown` of it not known.
  static Freeable figuresOf(const Item& item, int64_t bytes, int64_t assumedAtLeast, int64_t assumedLikely,
                            int64_t unknown) {
    Freeable freed;
    // The order of the clamps keeps 0 <= atLeast <= likely <= bytes, and likely + unknown <=
    // bytes. With 100 bytes, a proven figure of 40 and a likely one of 30, the likely one is
    // raised to 40.
    freed.atLeast = std::clamp<int64_t>(item.freesAtLeast.value_or(assumedAtLeast), 0, bytes);
    // Where the file gives only the proven figure, the likely one is taken to be the same rather
    // than the assumed value.
    const int64_t likely = item.likelyFrees.value_or(item.freesAtLeast ? freed.atLeast : assumedLikely);
    freed.likely = std::clamp<int64_t>(likely, freed.atLeast, bytes);
    if (!item.freesAtLeast) freed.unknown = std::clamp<int64_t>(unknown, 0, bytes - freed.likely);
    return freed;
  }

  // Volmira leaves a figure out where it is what a reader assumes; another
  // program's file says nothing of what removing frees, so nothing is promised.
  bool figuresAssumed() const { return scan_.program == "volmira"; }

  void noteFigures(const Entry& entry, const Freeable& freed, Freeable& sum) {
    // Only figures that differ from the entry's size are listed, which keeps the list short. The
    // key is taken before the entry is moved into its parent and sorted there, so it has to stay
    // the same through moves.
    if (freed.atLeast != entry.bytes() || freed.likely != entry.bytes()) differing_.push_back({entry.key(), freed});
    // Never above the sizes, whose sum is checked when the folder closes; refused here if it runs over first.
    sum.atLeast = checkedSum(sum.atLeast, freed.atLeast);
    sum.likely = checkedSum(sum.likely, freed.likely);
    sum.unknown = checkedSum(sum.unknown, freed.unknown);
  }

  std::string childPath(const std::string& name) {
    std::string path = path_;
    // The root "/" already ends in a slash: "usr" below it becomes /usr, not //usr.
    if (path != "/") path.push_back('/');
    path += name;
    if (path.size() > kMaximumScanPathBytes)
      refuse("a path in it is longer than " + limitText(kMaximumScanPathBytes) + " bytes");
    return path;
  }

  // Hard links count once: the first name read carries the size. gdu marks
  // only the names after the first, which it did not count.
  int64_t countedSize(const Item& item, uint64_t device) {
    // Call this once per item, since asking again about the same hard link gives 0. Two names of
    // one inode with 4096 bytes count as 4096 and 0. Without an inode number the names cannot be
    // matched, and each counts in full.
    if (!item.hardLink) return item.dsize;
    if (scan_.program == "gdu") return 0;
    if (!item.ino) return item.dsize;
    return linked_.insert({static_cast<int64_t>(device), *item.ino}).second ? item.dsize : 0;
  }

  static int64_t checkedSum(int64_t a, int64_t b) {
    int64_t sum;
    // The built-in reports the overflow instead of letting signed addition run into undefined
    // behaviour.
    if (__builtin_add_overflow(a, b, &sum)) refuse("its sizes add up to more than Volmira can count");
    return sum;
  }

  static Date dateOf(const Item& item) {
    // The clamp keeps absurd dates within 2^40 seconds either side of 1970 before they are
    // converted.
    return item.mtime ? dateFromUnixSeconds(std::clamp<int64_t>(*item.mtime, -(int64_t(1) << 40), int64_t(1) << 40))
                      : kDistantPast;
  }

  // The folder whose '[' was just read.
  void openFolder(std::vector<Folder>& open) {
    if (json_.next() != Token::beginObject) refuse("a folder in it does not begin with its own item");
    Item item = readItem();
    std::string path;
    // The root alone is named by a whole path; a folder below it has a plain name, checked like a
    // file's.
    if (open.empty()) {
      path = rootPath(item);
    } else {
      checkName(item);
      path = childPath(item.name);
    }
    const uint64_t device = item.dev.value_or(open.empty() ? 0 : open.back().device);
    // Taken before path_ is replaced, as closeFolder() cuts the path back to this length. It is 0
    // for the root.
    const size_t before = path_.size();
    path_ = std::move(path);
    open.push_back(Folder{before, std::move(item), device, {}, {}});
    ++scan_.entries;
  }

  // Runs when a folder's closing bracket is read, so its children are complete and already hold
  // their totals. It builds the folder's entry and hands it, with its figures, to the folder
  // around it.
  void closeFolder(std::vector<Folder>& open) {
    Folder folder = std::move(open.back());
    open.pop_back();
    // Largest first; children of equal size stay in the file's order.
    std::stable_sort(folder.children.begin(), folder.children.end(),
                     [](const Entry& a, const Entry& b) { return a.bytes() > b.bytes(); });
    const int64_t ownBytes = countedSize(folder.item, folder.device);
    int64_t bytes = ownBytes;
    const Date own = dateOf(folder.item);
    Date modified = own;
    for (const Entry& child : folder.children) {
      bytes = checkedSum(bytes, child.bytes());
      modified = std::max(modified, child.modified());
    }
    // Only for Volmira's own files are the folder's own bytes taken as freed; otherwise they go to
    // the unknown part. With 4096 own bytes and children of 200, none with figures or hard links,
    // Volmira's file gives 4296, 4296 and 0 unknown, another program's 0, 0 and 4296.
    const int64_t assumedOwn = figuresAssumed() ? ownBytes : 0;
    const Freeable freed = figuresOf(folder.item, bytes, assumedOwn + folder.freed.atLeast,
                                     assumedOwn + folder.freed.likely, ownBytes - assumedOwn + folder.freed.unknown);
    // Must come before path_ is cut back below, while it still names this folder.
    if (folder.item.readError) scan_.unreadablePaths.push_back(path_);
    std::string name = open.empty() ? path_ : folder.item.name;
    Entry entry(EntryFields{path_, std::move(name), bytes, true, std::move(folder.children), folder.item.readError,
                            modified, own, std::nullopt, false, std::nullopt});
    // Nothing is left open, so this was the root. It has no parent to add its figures to, and the
    // list of differing figures is complete and can be handed over.
    if (open.empty()) {
      Freeable unused;
      noteFigures(entry, freed, unused);
      scan_.figures = FreeableFigures(entry, std::move(differing_), false);
      scan_.root = std::move(entry);
      return;
    }
    // Back to the enclosing folder: /home/a with a stored length of 5 becomes /home.
    path_.resize(folder.pathLength);
    // Before the move on the next line, which empties `entry`.
    noteFigures(entry, freed, open.back().freed);
    open.back().children.push_back(std::move(entry));
  }

  void readTree() {
    // The open folders are kept in a vector, the innermost last, instead of in recursive calls, so
    // deep nesting does not use up the call stack.
    std::vector<Folder> open;
    openFolder(open);
    while (!open.empty()) {
      const Token token = json_.next();
      if (token == Token::endArray) {
        closeFolder(open);
      } else if (token == Token::beginArray) {
        openFolder(open);
      } else if (token == Token::beginObject) {
        // An object directly inside a folder's array is an item without children; folders come as
        // arrays.
        Item item = readItem();
        checkName(item);
        std::string path = childPath(item.name);
        // Only its path is kept: an excluded item adds no entry, no size and no figures.
        if (item.excluded) {
          scan_.excludedPaths.push_back(std::move(path));
          continue;
        }
        const uint64_t device = item.dev.value_or(open.back().device);
        const int64_t bytes = countedSize(item, device);
        // A hard link's other names keep it: removing this one frees nothing.
        const int64_t assumed = item.hardLink || !figuresAssumed() ? 0 : bytes;
        const Freeable freed = figuresOf(item, bytes, assumed, assumed, figuresAssumed() ? 0 : bytes);
        // The path is copied here because the entry below takes it over.
        if (item.readError) scan_.unreadablePaths.push_back(path);
        const Date date = dateOf(item);
        open.back().children.emplace_back(EntryFields{std::move(path),
                                                      std::move(item.name),
                                                      bytes,
                                                      false,
                                                      {},
                                                      false,
                                                      date,
                                                      date,
                                                      std::nullopt,
                                                      false,
                                                      std::nullopt});
        // After the entry is in place, since its key and its counted size are needed.
        noteFigures(open.back().children.back(), freed, open.back().freed);
        ++scan_.entries;
      } else {
        refuse("an item in it is neither a file nor a folder");
      }
    }
  }

  JsonPull json_;
  OpenedScan scan_;
  // The path of the innermost open folder, lengthened by openFolder() and cut back by
  // closeFolder().
  std::string path_;
  // The device and inode of each hard link already counted, across the whole tree rather than per
  // folder.
  platform::DeviceInodeSet linked_;
  // Keys and figures of the entries that do not simply free their size, gathered until the root
  // closes.
  std::vector<std::pair<const void*, Freeable>> differing_;
};

}  // namespace

std::string scanFileNotice(const ScanFileRefusal& refusal) {
  return "This file is not a scan Volmira can open: " + refusal.reason + ".";
}

std::variant<OpenedScan, ScanFileRefusal> readScan(const std::function<long(char*, size_t)>& read) {
  // Refusals and lack of memory become a result the caller can show. Other exceptions, such as one
  // thrown by `read` itself, pass through.
  try {
    FormatReader reader(read);
    return reader.read();
  } catch (const Refused& refused) {
    return ScanFileRefusal{refused.reason};
  } catch (const std::bad_alloc&) {
    return ScanFileRefusal{"there is not enough memory to read it"};
  } catch (const std::length_error&) {
    return ScanFileRefusal{"there is not enough memory to read it"};
  }
}

std::variant<OpenedScan, ScanFileRefusal> readScanText(std::string_view text) {
  size_t at = 0;
  return readScan([&](char* buffer, size_t room) -> long {
    // Once the text is used up this gives 0, which is the parser's sign for the end.
    const size_t count = std::min(room, text.size() - at);
    std::memcpy(buffer, text.data() + at, count);
    at += count;
    return static_cast<long>(count);
  });
}

std::variant<OpenedScan, ScanFileRefusal> readScanFile(const std::string& path) {
  // Without blocking: a FIFO or a device is refused, not waited for.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return ScanFileRefusal{std::string("it cannot be read: ") + std::strerror(errno)};
  struct stat status {};
  // Asks about the opened descriptor, not the path, so the file examined is the one that is read
  // even if the name is replaced in between.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return ScanFileRefusal{"it is not a regular file"};
  }
  if (status.st_size > kMaximumScanFileBytes) {
    close(fd);
    return ScanFileRefusal{"it is larger than " + std::to_string(kMaximumScanFileBytes >> 30) + " GiB"};
  }
  // Compressed exports are recognised by their first bytes.
  unsigned char magic[8] = {};
  // Reads at a fixed offset without moving the file's position, so the parser still starts at the
  // first byte. If this fails or falls short, the comparisons below do not match and the normal
  // reading reports what is wrong.
  const ssize_t got = pread(fd, magic, sizeof magic, 0);
  if (got == 8 && std::memcmp(magic,
                              "\xbf"
                              "ncduEX1",
                              8) == 0) {
    close(fd);
    return ScanFileRefusal{"it is in ncdu's binary export format; export the scan as JSON (ncdu -o)"};
  }
  if ((got >= 2 && magic[0] == 0x1f && magic[1] == 0x8b) ||
      (got >= 4 && magic[0] == 0x28 && magic[1] == 0xb5 && magic[2] == 0x2f && magic[3] == 0xfd)) {
    close(fd);
    return ScanFileRefusal{"it is compressed; decompress it first"};
  }
  int64_t total = 0;
  auto result = readScan([&](char* buffer, size_t room) -> long {
    // A failure is passed on as -1 with errno untouched, which the parser needs to tell an
    // interrupted read from a real error.
    const ssize_t count = ::read(fd, buffer, room);
    if (count > 0) total += count;
    // A file that grows while it is read is held to the same limit.
    if (total > kMaximumScanFileBytes) {
      // The parser puts this error into words as the reason for the refusal.
      errno = EFBIG;
      return -1;
    }
    return static_cast<long>(count);
  });
  // Reached after refusals too, because readScan() returns them as results instead of throwing.
  close(fd);
  return result;
}

}  // namespace volmira
