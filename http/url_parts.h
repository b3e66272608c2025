// Taking a URL apart for the WinInet request, and the value of a header line.
#pragma once

#include <optional>

#include "platform/text/gbk_text.h"

// The host of `url`, lower case. Without `levels`: the part after the scheme up to the
// next "/" (a missing scheme counts as http), the last two labels only with
// `rootDomainOnly`. With `levels` N: the last N + 1 labels with `rootDomainOnly`, else
// the last N + 2. The port stays only with `keepPort`.
GbkText urlHost(const GbkText& url, std::optional<bool> rootDomainOnly = {},
                std::optional<bool> keepPort = {}, std::optional<int> levels = {});

// The URL's port: the number after the host's last ":", else 443 for https, else 80.
int urlPort(const GbkText& url);

// The object path from the first "/" after the host, query and fragment included; "/"
// when there is none.
GbkText urlPath(const GbkText& url);
// The same for a caller that already holds urlHost(url).
GbkText urlPathAfter(const GbkText& url, const GbkText& host);

// The text after a header line's first ":", trimmed of spaces.
GbkText headerValue(const GbkText& headerLine);
