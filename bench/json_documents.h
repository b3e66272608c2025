// JSON documents for the JSON benchmarks, in UTF-8 (the yardsticks' input) and GBK (ours).
//
// - records: a service's reply of records, numbers of every form, short and long strings,
//   escapes, nested objects and arrays; ASCII, or with a few Chinese words in it.
// - Chinese-heavy: a feed as a Chinese site replies it: titles, summaries, names, tags and
//   comments, mostly Chinese text with full-width punctuation, a few numbers and dates.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

namespace json_documents {

enum class Kind { ascii, someChinese, chineseHeavy };

inline std::string records(std::size_t size, bool chinese) {
  const std::string success = chinese ? "成功" : "ok";
  const std::string user = chinese ? "用户" : "user";
  const std::string speedUp = chinese ? " 宽带提速" : " speed-up";
  std::string text = "{\"code\":0,\"msg\":\"" + success + "\",\"list\":[";
  for (int i = 0; text.size() < size; ++i) {
    if (i > 0) text += ',';
    text += "{\"id\":" + std::to_string(i * 7919) +
            ",\"price\":" + std::to_string(i) + "." + std::to_string(i % 97 + 1) +
            ",\"ratio\":" + std::to_string(1.0 / (i + 3)) +
            ",\"name\":\"" + user + std::to_string(i) + speedUp + "\"" +
            ",\"url\":\"http://example.net/a/b?c=" + std::to_string(i) + "&d=\\\"q\\\"\\n\"" +
            ",\"active\":" + (i % 3 ? "true" : "false") +
            ",\"tags\":[\"a\",\"bb\",\"ccc\"," + std::to_string(-i) + ",null]" +
            ",\"geo\":{\"lat\":" + std::to_string(30.5 + i * 1e-4) +
            ",\"lng\":" + std::to_string(114.25 - i * 1e-4) + ",\"big\":1.5e300}}";
  }
  text += "]}";
  return text;
}

// Common characters of Chinese text, and the punctuation that goes between them.
inline constexpr std::string_view kCharacters =
    "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过"
    "子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体"
    "制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内"
    "数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并提"
    "直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计"
    "别她手角期根论运农指几九区强放决西被干做必战先回则任取据处队南给色光门即保治北造百规热领七海"
    "口东导器压志世金增争济阶油思术极交受联什认六共权收证改清己美再采转更单风切打白教速花带安场身"
    "车例真务具万每目至达走积示议声报斗完类八离华名确才科张信马节话米整空元况今集温传土许步群广石"
    "记需段研界拉林律叫且究观越织装影算低持音众书布复容儿须际商非验连断深难近矿千周委素技备半办青"
    "省列习响约支般史感劳便团往酸历市克何除消构府称太准精值号率族维划选标写存候毛亲快效斯院查江型"
    "眼王按格养易置派层片始却专状育厂京识适属圆包火住调满县局照参红细引听该铁价严宽带提网络服务免";
inline constexpr std::string_view kPunctuation[] = {"，", "，", "。", "、", "！", "？", "：", "；"};

class ChineseWriter {
 public:
  explicit ChineseWriter(unsigned seed) : random_(seed) {}

  // `count` characters of Chinese text, with punctuation now and then.
  void sentence(std::string& out, int count) {
    for (int i = 0; i < count; ++i) {
      if (i > 0 && i + 1 < count && random_() % 9 == 0) {
        out += kPunctuation[random_() % std::size(kPunctuation)];
        continue;
      }
      std::size_t at = (random_() % (kCharacters.size() / 3)) * 3;  // each character is 3 bytes
      out += kCharacters.substr(at, 3);
    }
  }
  int between(int low, int high) { return low + static_cast<int>(random_() % static_cast<unsigned>(high - low + 1)); }

  // One record of the feed.
  void record(std::string& out, int i) {
    out += "{\"id\":" + std::to_string(100000 + i * 7919) + ",\"title\":\"";
    sentence(out, between(10, 30));
    out += "\",\"summary\":\"";
    sentence(out, between(40, 120));
    out += "\",\"author\":\"";
    sentence(out, between(2, 4));
    out += "\",\"category\":\"";
    sentence(out, between(2, 4));
    out += "\",\"tags\":[";
    for (int t = 0, tags = between(1, 4); t < tags; ++t) {
      out += t > 0 ? ",\"" : "\"";
      sentence(out, between(2, 4));
      out += '"';
    }
    out += "],\"time\":\"2024-05-" + std::to_string(10 + i % 20) + " 1" + std::to_string(i % 10) +
           ":2" + std::to_string(i % 10) + ":3" + std::to_string(i % 7) + "\",\"views\":" +
           std::to_string(i * 37 % 100000) + ",\"comments\":[";
    for (int c = 0, comments = between(0, 3); c < comments; ++c) {
      out += c > 0 ? ",{\"user\":\"" : "{\"user\":\"";
      sentence(out, between(2, 4));
      out += "\",\"text\":\"";
      sentence(out, between(8, 60));
      out += "\",\"likes\":" + std::to_string(between(0, 999)) + "}";
    }
    out += "]}";
  }

 private:
  std::mt19937 random_;
};

// A Chinese-heavy feed in UTF-8, passed to `sink` a record at a time (with the text
// around it), so a caller may convert it as it comes; the feed ends once `sink` answers
// false.
template <typename Sink>
void chineseFeed(Sink sink) {
  ChineseWriter writer(2024);
  std::string piece = "{\"code\":0,\"msg\":\"成功\",\"data\":{\"total\":0,\"list\":[";
  for (int i = 0;; ++i) {
    if (i > 0) piece += ',';
    writer.record(piece, i);
    bool more = sink(piece);
    piece.clear();
    if (!more) break;
  }
  sink(std::string("]}}"));
}

// About `size` bytes of the feed in UTF-8.
inline std::string chineseHeavy(std::size_t size) {
  std::string text;
  chineseFeed([&](const std::string& piece) {
    text += piece;
    return text.size() < size;
  });
  return text;
}

inline std::string utf8Document(Kind kind, std::size_t size) {
  return kind == Kind::chineseHeavy ? chineseHeavy(size) : records(size, kind == Kind::someChinese);
}

}  // namespace json_documents
