// Cookie texts: entries separated by ";", written as name=value pairs joined by "; ".
#pragma once

#include "platform/text/gbk_text.h"

// Folds `newCookies` into `cookies`: new entries first, then the old entries whose name
// no earlier entry has; entries ending in "=deleted" and exact repeats are dropped, and
// every space is removed but the blank after each separator. Both arguments are in/out
// (null: an empty value of the routine's own): `cookies` receives the merged text, which
// is also returned, and `newCookies` loses its spaces.
GbkText mergeCookies(GbkText* cookies, GbkText* newCookies);

// The text before an entry's first "=", trimmed of spaces (the whole entry without one).
GbkText cookieName(const GbkText& entry);

// Whether an entry of `entries` has the name `name` (exact bytes).
bool hasCookieName(const TextArray& entries, const GbkText& name);

// `text` split at `separator` with later repeats of a field removed, joined again.
GbkText joinUnique(const GbkText& text, const GbkText& separator);

// 1-based index of the first element equal to `text`, or -1.
int indexOfText(const TextArray& list, const GbkText& text);
