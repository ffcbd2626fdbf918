// A plain blocking HTTP GET, for the time check: the caller decides where it may block.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace eng {

struct HttpResponse {
    long status = 0;                            // 0 when no answer arrived
    std::map<std::string, std::string> headers;  // names in lower case; repeated headers joined with ", "
    std::string body;                           // at most 1 MiB
    std::string error;                          // empty on success (any status counts as an answer)
};

// GETs an http:// or https:// URL; never follows redirects. `timeoutMs` bounds the
// whole request, connection included.
HttpResponse HttpGet(const std::string& url, long timeoutMs);

// Seconds since 1970 (UTC) of an HTTP date such as "Sun, 06 Nov 1994 08:49:37 GMT";
// -1 when the text is not a date.
int64_t ParseHttpDate(const std::string& text);

}  // namespace eng
