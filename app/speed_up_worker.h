// The worker thread that runs one speed-up: fetch a key, ask the service with it, show
// the outcome on the result button.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/text/gbk_text.h"

// The thread's routine; the parameter is not read.
void workerEntry(std::intptr_t parameter);

// One speed-up. The outcome reaches the result button through writeProperty, which hands
// it to the UI thread (and drops it once the window is gone).
void runSpeedUp();

// The key page's body with every double quote removed.
GbkText fetchKey();

// The service's "code" for this key, as JSON text without double quotes; empty when the
// request fails or the reply has no code.
GbkText requestSpeedUp(const GbkText& key);

// The key as a URL query value: every byte but A-Z a-z 0-9 - . _ ~ as %XX.
GbkText encodeQueryValue(const GbkText& key);

// Up to five find/replace pairs applied in turn, each to the result of the one before;
// a start of 0 counts as 1; `count` limits the replacements of each pair when given.
// A pair whose find text is empty changes nothing.
struct ReplacePair {
  GbkText find;
  GbkText replacement;
};
GbkText replaceMany(const GbkText& text, std::optional<int> count, std::optional<int> start,
                    std::optional<bool> caseSensitive, const ReplacePair& pair1,
                    const ReplacePair& pair2 = {}, const ReplacePair& pair3 = {},
                    const ReplacePair& pair4 = {}, const ReplacePair& pair5 = {});
