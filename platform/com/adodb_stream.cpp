/*
 * Emulates a scriptable byte stream. In binary mode, Write stores bytes at the current position;
 * in text mode, ReadText decodes bytes from the position onward through a charset decoder. invoke
 * maps each member id and call kind onto the setters and methods below. The charset is held twice:
 * as the caller named it, which is what the Charset get returns, and as the iconv name the decoder
 * opens with. The decoder lives across reads, and it keeps its state only when a read starts
 * exactly where the previous one ended.
 */
#include "platform/com/adodb_stream.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/codepage/charset_decoder.h"
#include "platform/codepage/code_page.h"

namespace {

constexpr int kTypeBinary = 1;
constexpr int kTypeText = 2;
// A ReadText count of -1 reads everything from the position to the end.
constexpr int kReadAll = -1;
constexpr char kInitialCharset[] = "gbk";
constexpr char16_t kByteOrderMark = 0xFEFF;

// Compares names ignoring ASCII case only; std::ranges::equal is false when the lengths differ, so
// "GBK" matches "gbk" but "gbk2" does not.
bool sameAsciiName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    return x == y;
  });
}

// Names the system maps to one of its code pages, where iconv would take the narrower
// standard (strict GB2312, JIS X 0208 Shift_JIS with a yen sign for "\").
std::string iconvName(std::string_view charset) {
  struct Alias {
    std::string_view name;
    std::string_view codePage;
  };
  // Matched ignoring case; a name missing from this table goes to iconv unchanged, so "UTF-8"
  // stays "UTF-8".
  static constexpr Alias kAliases[] = {
      {"gb2312", "CP936"},    {"gbk", "CP936"},       {"x-gbk", "CP936"},
      {"csgb2312", "CP936"},  {"gb_2312-80", "CP936"}, {"big5", "CP950"},
      {"x-x-big5", "CP950"},  {"csbig5", "CP950"},    {"shift_jis", "CP932"},
      {"shift-jis", "CP932"}, {"sjis", "CP932"},      {"x-sjis", "CP932"},
      {"ms_kanji", "CP932"},  {"csshiftjis", "CP932"}, {"euc-kr", "CP949"},
      {"ks_c_5601-1987", "CP949"},
  };
  for (const Alias& alias : kAliases) {
    if (sameAsciiName(alias.name, charset)) return std::string(alias.codePage);
  }
  return std::string(charset);
}

// The iconv name for a charset, or nothing when it is refused. charsetToUtf16 judges the
// name, so nothing it would refuse reaches iconv from here.
std::optional<std::string> acceptedCharset(std::string_view charset) {
  std::string name = iconvName(charset);
  std::u16string ignored;
  // Converting no bytes tests only whether the charset is known, since charsetToUtf16 is false for
  // an unknown one.
  if (!charsetToUtf16(name, {}, ignored)) return std::nullopt;
  return name;
}

class AdodbStreamObject final : public ComObject {
 public:
  enum Member {
    kType = 1, kMode, kCharset, kPosition, kSize, kState, kOpen, kClose, kWrite, kReadText
  };

  std::span<const ComMemberInfo> members() const override {
    static constexpr ComMemberInfo kMembers[] = {
        {"Type", kType},   {"Mode", kMode},     {"Charset", kCharset}, {"Position", kPosition},
        {"Size", kSize},   {"State", kState},   {"Open", kOpen},       {"Close", kClose},
        {"Write", kWrite}, {"ReadText", kReadText}};
    return kMembers;
  }

  // A property get must have no arguments and a put exactly one; a method passes its arguments on,
  // and each method checks them itself.
  bool invoke(int id, ComInvokeKind kind, ComArgs args, VariantValue& result) override {
    const bool get = kind == ComInvokeKind::propertyGet && args.empty();
    const bool put = kind == ComInvokeKind::propertyPut && args.size() == 1;
    const bool method = kind == ComInvokeKind::method;
    switch (id) {
      case kType:
        if (get) return intResult(type_, result);
        return put && setType(args[0]);
      case kMode:
        if (get) return intResult(mode_, result);
        return put && setMode(args[0]);
      case kCharset:
        if (get) {
          // setCharset admits only names below 0x80, so widening each byte to one unit gives the
          // same text.
          result = VariantValue::fromWide(std::u16string(charset_.begin(), charset_.end()));
          return true;
        }
        return put && setCharset(args[0]);
      case kPosition:
        // A get while closed falls through to the put test, which is false, so the call fails.
        if (get && open_) return intResult(position_, result);
        return put && setPosition(args[0]);
      // write keeps the size at most kMaxSize, so the cast to a 4-byte integer in intResult cannot
      // wrap.
      case kSize: return get && open_ && intResult(data_.size(), result);
      case kState: return get && intResult(open_ ? 1 : 0, result);
      case kOpen: return method && openStream(args);
      case kClose: return method && closeStream(args);
      case kWrite: return method && write(args);
      case kReadText: return method && readText(args, result);
      default: return false;
    }
  }

 private:
  static bool intResult(std::size_t value, VariantValue& result) {
    result = VariantValue::fromInt(static_cast<std::int32_t>(value));
    return true;
  }
  static bool intResult(int value, VariantValue& result) {
    result = VariantValue::fromInt(value);
    return true;
  }

  bool setType(const VariantValue& value) {
    const std::optional<std::int32_t> type = value.toInt();
    if (!type || (*type != kTypeBinary && *type != kTypeText)) return false;
    // The type can change while closed, or while open at position 0, but nowhere else.
    if (open_ && position_ != 0) return false;
    type_ = *type;
    return true;
  }

  // Any integer is taken and returned by the get; no other member here reads it.
  bool setMode(const VariantValue& value) {
    const std::optional<std::int32_t> mode = value.toInt();
    if (!mode) return false;
    mode_ = *mode;
    return true;
  }

  bool setCharset(const VariantValue& value) {
    const std::optional<std::u16string> wide = value.toWide();
    if (!wide || std::ranges::any_of(*wide, [](char16_t c) { return c > 0x7F; })) return false;
    const std::string name(wide->begin(), wide->end());
    std::optional<std::string> accepted = acceptedCharset(name);
    if (!accepted) return false;
    // The get returns the name as set, for example "gb2312", while the decoder uses "CP936".
    charset_ = name;
    iconvCharset_ = std::move(*accepted);
    return true;
  }

  bool setPosition(const VariantValue& value) {
    const std::optional<std::int32_t> position = value.toInt();
    if (!open_ || !position || *position < 0) return false;
    // The position may equal the size, which is the end, but may not pass it.
    if (static_cast<std::size_t>(*position) > data_.size()) return false;
    position_ = static_cast<std::size_t>(*position);
    return true;
  }

  // Arguments the caller left out arrive as "missing" before a given one.
  static bool allMissing(ComArgs args) {
    return std::ranges::all_of(args, [](const VariantValue& a) { return a.isMissing(); });
  }

  bool openStream(ComArgs args) {
    // Arguments the caller leaves out arrive as missing and are allowed; any given argument
    // refuses the call.
    if (open_ || !allMissing(args)) return false;
    open_ = true;
    data_.clear();
    position_ = 0;
    return true;
  }

  bool closeStream(ComArgs args) {
    if (!open_ || !args.empty()) return false;
    open_ = false;
    // Swapping with an empty array frees the storage, which clear would keep.
    ByteArray().swap(data_);
    position_ = 0;
    return true;
  }

  bool write(ComArgs args) {
    if (!open_ || type_ != kTypeBinary || args.size() != 1 ||
        args[0].kind() != VariantValue::Kind::bytes) {
      return false;
    }
    const ByteArray& bytes = args[0].bytesValue();
    // Position and Size must stay readable as 4-byte integers.
    if (bytes.size() > kMaxSize - position_) return false;
    // The position never exceeds the size, so a write never leaves a gap: it overwrites the bytes
    // it covers and grows the data past the old end. Writing 4 bytes at position 2 of 3 bytes
    // gives a size of 6.
    const std::size_t end = position_ + bytes.size();
    if (end > data_.size()) data_.resize(end);
    std::copy(bytes.begin(), bytes.end(), data_.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ = end;
    // The bytes under the decoder may have changed, so the next read starts with fresh state.
    decoderAt_ = std::numeric_limits<std::size_t>::max();
    return true;
  }

  bool readText(ComArgs args, VariantValue& result) {
    if (!open_ || type_ != kTypeText || args.size() > 1) return false;
    // The largest size_t stands for no limit on the count.
    std::size_t count = std::numeric_limits<std::size_t>::max();
    if (args.size() == 1 && !args[0].isMissing()) {
      const std::optional<std::int32_t> n = args[0].toInt();
      // A line (-2) is not read here.
      if (!n || (*n != kReadAll && *n < 1)) return false;
      if (*n != kReadAll) count = static_cast<std::size_t>(*n);
    }
    const std::size_t start = position_;
    // The decoder opens on the first read and opens again whenever the charset has changed since
    // it was opened.
    if (!decoder_.isOpen() || decoderCharset_ != iconvCharset_) {
      if (!decoder_.open(iconvCharset_)) return false;
      decoderCharset_ = iconvCharset_;
    } else if (decoderAt_ != start) {
      decoder_.reset();  // only a read that goes on where the last one stopped keeps its state
    }
    // Invalid or cut-off bytes become U+FFFD each, in time linear in the body.
    const std::string_view bytes(reinterpret_cast<const char*>(data_.data()) + start,
                                 data_.size() - start);
    std::u16string text;
    std::size_t taken = decoder_.decode(bytes, text, count);
    // A byte order mark is dropped only when the read starts at position 0.
    if (start == 0 && !text.empty() && text.front() == kByteOrderMark) {
      text.erase(0, 1);
      // Only the mark was read: an empty text would look like the end.
      if (text.empty()) taken += decoder_.decode(bytes.substr(taken), text, count);
    }
    // taken counts the bytes the decoder consumed, so the next read resumes right after them.
    position_ = start + taken;
    decoderAt_ = position_;
    result = VariantValue::fromWide(std::move(text));
    return true;
  }

  // Keeps Position and Size readable as 4-byte integers.
  static constexpr std::size_t kMaxSize = std::numeric_limits<std::int32_t>::max();

  int type_ = kTypeText;
  int mode_ = 0;
  std::string charset_ = kInitialCharset;
  // Starts out as "gbk" mapped through the alias table, which gives "CP936".
  std::string iconvCharset_ = iconvName(kInitialCharset);
  bool open_ = false;
  ByteArray data_;
  std::size_t position_ = 0;
  // Reads of part of the text go on with the state where the last read stopped.
  CharsetDecoder decoder_;
  // The iconv name the decoder was last opened with; ReadText compares it with iconvCharset_.
  std::string decoderCharset_;
  // The position where the last read stopped; the largest size_t means there is no read to
  // continue.
  std::size_t decoderAt_ = std::numeric_limits<std::size_t>::max();
};

}  // namespace

// Each call returns a new stream, closed, in text mode, with charset "gbk".
std::shared_ptr<ComObject> makeAdodbStreamObject() { return std::make_shared<AdodbStreamObject>(); }
