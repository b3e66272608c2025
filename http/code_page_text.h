// Code-page conversion for the UTF-16 side of the HTTP stack, and cutting out the text
// between two markers.
#pragma once

#include <optional>

#include "platform/text/gbk_text.h"

// A GBK text as UTF-16 code units (two bytes each, low byte first), ending with one zero
// unit unless `dropTerminator`. The empty text, or one the code page cannot convert,
// gives an empty array.
ByteArray toWide(const GbkText& text, std::optional<bool> dropTerminator = {});

// UTF-16 code units back to GBK: an odd last byte is ignored, and the text ends at the
// first zero unit, if any.
GbkText fromWide(const ByteArray& wide);

// The text after the first `leftMarker` at or after `start` up to the next `rightMarker`;
// empty when either is missing. "#引号" in a marker stands for a double quote.
GbkText textBetween(const GbkText& text, const GbkText& leftMarker, const GbkText& rightMarker,
                    std::optional<int> start = {}, std::optional<bool> ignoreCase = {});
