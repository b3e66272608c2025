/*
 * Runs one speed-up on a worker thread. It fetches a key from the key page, sends it URL-encoded
 * to the service, and reads the "code" field of the JSON reply. The matching icon and text then go
 * to the result button. Each step feeds the next, and the UI is touched only through
 * writeProperty.
 */
#include "app/speed_up_worker.h"

#include "app/app_texts.h"
#include "app/speed_up_app.h"
#include "assets/pictures.h"
#include "http/win_http_client.h"
#include "http/win_inet_client.h"
#include "script/script_json.h"
#include "settings.h"

void workerEntry(std::intptr_t) {
  // An exception must not end the program from this thread; what cannot be done shows as
  // the error text without a code, like a failed request.
  try {
    runSpeedUp();
  } catch (...) {
    // The inner try keeps a failure while writing the fallback text from leaving the thread as
    // well.
    try {
      const AppTexts& texts = appTexts();
      writeProperty(controlOf(MainControl::超级按钮EX1), kSuperCaption,
                    texts.errorTextLead + texts.feedbackTail);
    } catch (...) {
    }
  }
}

void runSpeedUp() {
  const GbkText key = fetchKey();
  const GbkText code = requestSpeedUp(key);
  const ControlRef button = controlOf(MainControl::超级按钮EX1);
  const AppTexts& texts = appTexts();
  // Icon first, then caption: both are queued to the UI thread in this order.
  if (code == "0") {
    writeProperty(button, kSuperIcon, successIcon());
    writeProperty(button, kSuperCaption, texts.successText);
  } else if (code == "-21523") {
    writeProperty(button, kSuperIcon, failureIcon());
    writeProperty(button, kSuperCaption, texts.alreadyDoneText);
  } else {
    // Any other code, even an empty one, is shown with no icon as lead + code + tail. For example,
    // code 5 shows the lead, then "5", then the tail.
    writeProperty(button, kSuperCaption, texts.errorTextLead + code + texts.feedbackTail);
  }
}

GbkText fetchKey() {
  const GbkText body = winHttpRequest(settings::keyPageUrl, 1, GbkText(" "));
  // Only the first pair is set, with no count, start 1 and case-insensitive matching: every double
  // quote is removed.
  return replaceMany(body, {}, {}, {}, {"\"", ""});
}

GbkText encodeQueryValue(const GbkText& key) {
  static const char hex[] = "0123456789ABCDEF";
  GbkText out;
  // Three characters is the most one byte can become, so the loop never grows the string.
  out.reserve(key.size() * 3);
  for (unsigned char c : key) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += char(c);
    } else {
      out += '%';
      // High nibble first, in upper case. For example, byte 0xB2 becomes %B2 and a space becomes
      // %20.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

GbkText requestSpeedUp(const GbkText& key) {
  ScriptJson json;
  const GbkText url = settings::serviceUrlPrefix + encodeQueryValue(key);
  const ByteArray reply = winInetRequest(url);
  json.jsonParse(toText(reply));
  const GbkText code = json.jsonGetText("code", true);
  return replaceMany(code, {}, {}, {}, {"\"", ""});
}

GbkText replaceMany(const GbkText& text, std::optional<int> count, std::optional<int> start,
                    std::optional<bool> caseSensitive, const ReplacePair& pair1,
                    const ReplacePair& pair2, const ReplacePair& pair3, const ReplacePair& pair4,
                    const ReplacePair& pair5) {
  // A start of 0 and no start both give from = 1.
  const int from = start.value_or(1) == 0 ? 1 : start.value_or(1);
  GbkText result = text;
  for (const ReplacePair* pair : {&pair1, &pair2, &pair3, &pair4, &pair5}) {
    // Defaulted pairs have empty find texts and are skipped, so they leave the text unchanged.
    if (pair->find.empty()) continue;
    result = replaceText(result, pair->find, pair->replacement, from, count,
                         caseSensitive.value_or(false));
  }
  return result;
}
