// The program's fixed texts, in GBK.
#pragma once

#include "platform/text/gbk_text.h"

struct AppTexts {
  GbkText agreeCaption;  // the agreement box
  GbkText startCaption;  // the start button
  GbkText serviceLink;   // link to the official site
  GbkText authorLink;    // link to the author's site
  GbkText pageTitle;     // each tab page's title
  GbkText percentSign;   // after the progress figure
  GbkText fontYaHei;     // font family names
  GbkText fontSong;
  GbkText formNames[13];  // the controls' form names, in MainControl order
  GbkText successText;      // the outcomes on the result button
  GbkText alreadyDoneText;
  GbkText errorTextLead;    // the error text: lead, code, tail
  GbkText feedbackTail;
};

const AppTexts& appTexts();
