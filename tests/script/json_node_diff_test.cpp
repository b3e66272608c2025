// The JSON reader against ECMAScript's JSON.parse (node): mutated texts, from a fixed
// seed and from a seed drawn for the run, must be read alike: both take the text as one
// value or both refuse it, and a value read by both is written alike.
//
// node is given each text as the document reads it: GBK converted to Unicode. The
// declared differences, each checked as such:
// - zero byte: a text ends at its first zero byte, so the document reads what comes
//   before it; node refuses the whole text (a raw U+0000 is never JSON). The document's
//   reading is compared with node's reading of the part before the zero.
// - blank text: empty or only white space gives no value; node refuses it.
// - 1e400: both read a number beyond a double as an infinity and write it null; no
//   difference, listed because a strict reader refuses it.
// - lone surrogates: both keep a lone \ud800; the tree holds it in UTF-8's generalised
//   form (written here as its escape to compare) and the GBK text shows it as "?".
// - GBK input: a byte of 0x80 or above takes the byte after it, a quote or a backslash
//   too, as the text operations step over GBK; node, given the converted text, agrees
//   by construction, while a reader of the raw bytes as UTF-8 would not.
// - member order: node lists names that are array indexes first; such values are
//   compared for acceptance only.
//
// JSON_DIFF_SEED replays one seed (printed on every run), JSON_DIFF_COUNT sets how many
// texts each seed gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codepage/code_page.h"
#include "script/detail/json_text.h"
#include "script/script_json.h"
#include "tests/support/node_script.h"

namespace {

namespace detail = script::detail;

using node_script::nodePath;

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string unhex(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
  }
  return out;
}

// Texts to start from (GBK), between them every part of the grammar.
std::vector<std::string> seeds() {
  const char* utf8[] = {
      "{\"code\":0,\"msg\":\"成功\",\"list\":[{\"id\":1,\"name\":\"用户 1\",\"tags\":[\"a\",null,true,false],"
      "\"n\":-1.5e-3}],\"more\":{}}",
      "[1,2.5,-0,1e400,-1e-400,0.1,1E+2,123456789012345678901,\"\\ud800\",\"\\udc00x\",{\"\":\"\"}]",
      "\"a\\u00e9\\n\\\"\\\\\\/\\b\\f\\r\\t\\u2028\\ud83d\\ude00\\u0000 中文\"",
      " \t\r\n{ \"a\" : [ 1 , { \"b\" : null } ] , \"a\" : \"again\" } \n",
      "{\"1\":1,\"b\":2,\"__proto__\":{\"x\":[]}}",
      "[[[[[[[[[[]]]]]]]]]]",
      "{\"a\":{\"a\":{\"a\":{\"a\":[true]}}}}",
      "-0.0e+5",
      "\"\"",
      "true",
      "null",
      "[\"\x7f\\u0080\\u009f\\u00ad\\u0600\\u070f\\u17b4\\u200b\\u200c\\u2029\\u2060\\ufeff\\ufff0\\uffff\",\"１ａ\","
      "0,-1,10,1.0,1e1]",
      "{\"k0\":0,\"k1\":1,\"k2\":2,\"k3\":3,\"k4\":4,\"k5\":5,\"k6\":6,\"k7\":7,\"k8\":8,\"k9\":9,\"k3\":-3}",
      // Chinese text as a reply holds it, with codes whose second byte is a backslash or
      // a letter, and a name of Chinese characters.
      "{\"标题\":\"宽带提速服务已开通，请刷新页面查看。乗俓\\\"嘰圽\",\"list\":[\"丂侤傽\\n\",\"电信光纤\"]}",
  };
  std::vector<std::string> texts;
  for (const char* text : utf8) texts.push_back(gbkFromUtf8(text));
  return texts;
}

const std::vector<std::string> kTokens = {
    "\"", "\\", "\\u", "\\ud800", "\\udc00", "\\uD83D\\uDE00", "\\u00", "1e400", "-1e400", "1e-400",
    "-", "+", ".", "e", "E", "0", "01", "1.", ".5", "9", ",", ":", "[", "]", "{", "}", " ", "\t",
    "\n", "\r", "\f", "\v", std::string(1, '\0'), "true", "fals", "null", "nul", "\x81", "\xd6\xd0",
    "\xa3\xb1", "\x7f", "\x01", "/", "'", "\"a\":", "[1,", "{\"\":", "1e999e1", "\xa1\xa1",
};

std::string mutate(std::string text, std::mt19937_64& random) {
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  int rounds = pick(3) ? 1 : 2 + static_cast<int>(pick(3));
  for (int round = 0; round < rounds; ++round) {
    std::size_t at = text.empty() ? 0 : pick(text.size() + 1);
    switch (pick(8)) {
      case 0:  // one byte becomes another
        if (at < text.size()) {
          text[at] = pick(2) ? kTokens[pick(kTokens.size())][0] : static_cast<char>(pick(256));
        }
        break;
      case 1:
      case 2:
        text.insert(at, kTokens[pick(kTokens.size())]);
        break;
      case 3:
        text.erase(at, 1 + pick(4));
        break;
      case 4:
        if (at < text.size()) text.insert(at, text.substr(at, 1 + pick(8)));
        break;
      case 5:
        text.resize(at);
        break;
      case 6:
        if (at < text.size()) std::swap(text[at], text[pick(text.size())]);
        break;
      default:  // a digit becomes another, or a blank goes between two tokens: often still JSON
        if (at < text.size() && text[at] >= '0' && text[at] <= '9') {
          text[at] = static_cast<char>('0' + pick(10));
        } else if (at < text.size() && std::string_view(",:[]{}").find(text[at]) != std::string_view::npos) {
          text.insert(at, 1, " \t\r\n"[pick(4)]);
        }
        break;
    }
  }
  return text;
}

struct Ours {
  char outcome;        // 'V' value, 'B' blank (no value), 'E' not JSON
  std::string written;  // the value's JSON text, UTF-8, a lone surrogate as its escape
  bool null = false;    // the value read is null
};

// The tree's generalised UTF-8 for a lone surrogate (ED A0..BF xx) as node writes it.
std::string escapeLoneSurrogates(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(utf8[k]); };
    if (byte(i) == 0xED && i + 2 < utf8.size() && byte(i + 1) >= 0xA0) {
      unsigned unit = 0xD000 | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", unit);
      out += escape;
      i += 2;
    } else {
      out += utf8[i];
    }
  }
  return out;
}

// What the document reads: GBK straight from the text. Reading the text converted to
// UTF-8 must give the same outcome and the same written text, in UTF-8 and in GBK.
Ours readOurs(const std::string& gbk) {
  detail::Arena arena;
  detail::Value value;
  detail::ReadOutcome outcome = detail::readGbkJson(gbk, arena, value);

  std::string storage;
  std::string_view utf8 = detail::utf8FromGbkText(gbk, storage);
  detail::Arena utf8Arena;
  detail::Value utf8Value;
  EXPECT_EQ(detail::readJson(utf8, utf8Arena, utf8Value), outcome) << hex(gbk);

  switch (outcome) {
    case detail::ReadOutcome::value: {
      std::string written, fromUtf8;
      detail::writeJson(value, written);
      detail::writeJson(utf8Value, fromUtf8);
      EXPECT_EQ(written, fromUtf8) << hex(gbk);
      std::string gbkWritten;
      detail::writeGbkJson(value, gbkWritten);
      EXPECT_EQ(gbkWritten, detail::gbkFromTreeText(fromUtf8)) << hex(gbk);
      return {'V', escapeLoneSurrogates(written), value.kind == detail::Kind::null};
    }
    case detail::ReadOutcome::empty:
      return {'B', {}};
    default:
      return {'E', {}};
  }
}

struct Node {
  char outcome;  // 'V' or 'E'
  bool indexNames;
  std::string written;
};

std::vector<Node> runNode(const std::vector<std::string>& utf8Texts) {
  std::vector<Node> results;
  std::string input;
  for (const std::string& text : utf8Texts) input += (text.empty() ? "-" : hex(text)) + '\n';
  const std::optional<std::string> output = node_script::run(JSON_PARSE_ORACLE_SCRIPT, input);
  if (!output) return results;
  std::istringstream lines(*output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "E") {
      results.push_back({'E', false, {}});
    } else if (line.size() >= 4 && line[0] == 'V') {
      results.push_back({'V', line[2] == 'I', unhex(std::string_view(line).substr(4))});
    }
  }
  return results;
}

std::size_t countFromEnvironment() {
  const char* count = std::getenv("JSON_DIFF_COUNT");
  return count ? std::strtoull(count, nullptr, 10) : 25000;
}

struct Tally {
  std::size_t values = 0, refused = 0, blank = 0, zeroCut = 0, indexOrder = 0, mismatches = 0;
};

void compareSeed(std::uint64_t seed, Tally& tally) {
  std::mt19937_64 random(seed);
  const std::vector<std::string> starts = seeds();
  std::vector<std::string> texts;
  std::size_t count = countFromEnvironment();
  for (const std::string& start : starts) texts.push_back(start);
  while (texts.size() < count) texts.push_back(mutate(starts[random() % starts.size()], random));

  // node reads every text whole, and the part before a zero byte where there is one.
  std::vector<std::string> forNode;
  for (const std::string& text : texts) {
    forNode.push_back(utf8FromGbk(text));
    forNode.push_back(utf8FromGbk(text.substr(0, text.find('\0'))));
  }
  std::vector<Node> node = runNode(forNode);
  ASSERT_EQ(node.size(), forNode.size()) << "node did not answer for every text";

  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    const Node& whole = node[2 * i];
    const Node& beforeZero = node[2 * i + 1];
    Ours ours = readOurs(text);
    bool hasZero = text.find('\0') != std::string::npos;
    const Node& expected = hasZero ? beforeZero : whole;

    bool same;
    if (hasZero) {
      ++tally.zeroCut;
      EXPECT_EQ(whole.outcome, 'E') << "node took a raw zero byte: " << hex(text);
    }
    if (ours.outcome == 'B') {
      ++tally.blank;
      same = expected.outcome == 'E' &&
             text.substr(0, text.find('\0')).find_first_not_of(" \t\r\n") == std::string::npos;
    } else if (ours.outcome != expected.outcome) {
      same = false;
    } else if (ours.outcome == 'E') {
      ++tally.refused;
      same = true;
    } else {
      ++tally.values;
      if (expected.indexNames) ++tally.indexOrder;
      same = expected.indexNames || ours.written == expected.written;
    }
    if (!same && ++tally.mismatches <= 20) {
      ADD_FAILURE() << "seed " << seed << ", text " << i << " (GBK, hex) " << hex(text) << "\n  ours: "
                    << ours.outcome << " " << ours.written << "\n  node: " << expected.outcome << " "
                    << expected.written;
    }

    // The public object agrees with what the reader gave.
    ScriptJson json;
    bool parsed = json.jsonParse(text);
    EXPECT_EQ(parsed, ours.outcome == 'V' && !ours.null) << hex(text);
    if (ours.outcome != 'V') {
      EXPECT_EQ(json.jsonStringify(), ours.outcome == 'B' ? "" : "null") << hex(text);
    }
  }
}

}  // namespace

TEST(JsonNodeDiff, MutatedTextsFromAFixedSeed) {
  ASSERT_FALSE(nodePath().empty()) << "node is needed as the yardstick";
  std::uint64_t seed = 20240601;
  if (const char* given = std::getenv("JSON_DIFF_SEED")) seed = std::strtoull(given, nullptr, 10);
  Tally tally;
  compareSeed(seed, tally);
  std::printf("seed %llu: %zu values, %zu refused, %zu blank, %zu cut at a zero byte, %zu in index order\n",
              static_cast<unsigned long long>(seed), tally.values, tally.refused, tally.blank,
              tally.zeroCut, tally.indexOrder);
  // The mutations reach every outcome.
  EXPECT_GT(tally.values, 1000u);
  EXPECT_GT(tally.refused, 1000u);
  EXPECT_GT(tally.zeroCut, 100u);
}

TEST(JsonNodeDiff, MutatedTextsFromASeedOfThisRun) {
  ASSERT_FALSE(nodePath().empty()) << "node is needed as the yardstick";
  std::uint64_t seed = std::random_device{}();
  seed = seed << 32 | std::random_device{}();
  if (std::getenv("JSON_DIFF_SEED")) GTEST_SKIP() << "replaying a given seed";
  std::printf("seed %llu (JSON_DIFF_SEED=%llu replays it)\n", static_cast<unsigned long long>(seed),
              static_cast<unsigned long long>(seed));
  Tally tally;
  compareSeed(seed, tally);
}
