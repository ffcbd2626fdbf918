// A plain blocking HTTP GET, for the time check: the caller decides where it may block.
#pragma once
#include <atomic>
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
// whole request, connection included. Setting `*cancel` (from any thread) ends it soon
// with an error.
HttpResponse HttpGet(const std::string& url, long timeoutMs, const std::atomic<bool>* cancel = nullptr);

// Seconds since 1970 (UTC) of an HTTP date in one of the three forms HTTP/1.1 allows:
// "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT" or
// "Sun Nov  6 08:49:37 1994" (surrounding blanks aside). The weekday must match the
// date. -1 for anything else.
int64_t ParseHttpDate(const std::string& text);

}  // namespace eng
