// The fixed texts of the HTTP routines, in GBK.
#pragma once

#include "platform/text/gbk_text.h"

struct HttpTexts {
  // The WinHTTP routine's numbered failure messages, by number - 700 (706 is unused).
  GbkText winHttpFailure[14];
  // The WinInet routine's default agent and the default lines of its header block.
  GbkText winInetAgent;
  GbkText winInetAcceptLine, winInetRefererPrefix, winInetLanguageLine, winInetContentTypeLine;
};

const HttpTexts& httpTexts();

// The failure message of `number` (700 to 713).
const GbkText& winHttpFailureText(int number);
