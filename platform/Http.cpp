/*
 * Runs one blocking HTTP or HTTPS GET through libcurl and, separately, turns the date text of HTTP
 * headers into seconds since 1970. HttpGet puts a Transfer on its stack, and curl passes it back
 * to the header, body and progress callbacks while curl_easy_perform runs; they fill the response
 * or stop the transfer. A transfer that fails ends with status 0, no headers, no body and an error
 * text. ParseHttpDate picks one of three layouts by length and punctuation, reads the fields by
 * position and leaves range and weekday checks to Assemble. It returns -1 for text it can't
 * accept.
 */
#include "platform/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <mutex>

namespace eng {

namespace {

constexpr size_t kMaxBody = 1 << 20;  // bytes; the time check needs only headers

// Holds borrowed pointers only: the response and the cancel flag must outlive curl_easy_perform. A
// null cancel means the transfer can't be cancelled.
struct Transfer {
    HttpResponse* res;
    bool tooBig = false;
    const std::atomic<bool>* cancel = nullptr;
};

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    return t->cancel && t->cancel->load() ? 1 : 0;  // non-zero aborts the transfer
}

// The casts to unsigned char matter because isspace is undefined for negative char values. Text of
// nothing but whitespace gives an empty string.
std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // The size is tested before appending, so the body never grows past the limit; a body of
    // exactly kMaxBody bytes still passes.
    if (t->res->body.size() + n > kMaxBody) {
        t->tooBig = true;
        return 0;  // makes curl stop with a write error
    }
    t->res->body.append(data, n);
    return n;
}

// Curl calls this once per header line, and any return value other than n aborts the transfer, so
// lines that are skipped still return n.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    std::string line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after "100 Continue", say): earlier headers belong to another answer.
        t->res->headers.clear();
        return n;
    }
    // The blank line that ends the headers has no colon and is skipped here. The first colon
    // splits the line, so a value may hold colons itself, as a time does.
    size_t colon = line.find(':');
    if (colon == std::string::npos) return n;
    std::string name = Trim(line.substr(0, colon));
    // Names are stored in lower case, so lookups in the response's headers must use lower case
    // too.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string value = Trim(line.substr(colon + 1));
    if (name.empty()) return n;
    // A repeated header is joined to the first: "A: 1" followed by "a: 2" is stored as "a" with
    // "1, 2".
    auto [it, fresh] = t->res->headers.emplace(name, value);
    if (!fresh) it->second += ", " + value;
    return n;
}

// call_once makes concurrent first requests wait until curl's global setup is done, before any of
// them creates a handle.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpResponse HttpGet(const std::string& url, long timeoutMs, const std::atomic<bool>* cancel) {
    HttpResponse res;
    GlobalInit();
    CURL* c = curl_easy_init();
    if (!c) {
        res.error = "cannot start an HTTP request";
        return res;
    }
    Transfer t{&res, false, cancel};
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is handed to the caller as an ordinary answer with its 3xx status and headers.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Curl takes a timeout of 0 as no limit, so zero and negative values are raised to 1 ms.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, std::max(1L, timeoutMs));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // timeouts without SIGALRM, safe off the main thread
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "clothes-shop/1");
    // Curl leaves the progress callback off by default; NOPROGRESS must be 0 for OnProgress to be
    // called and see the flag.
    if (cancel) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }
    CURLcode rc = curl_easy_perform(c);
    // Success means that an answer arrived whole; a 404 or 500 also comes this way, with its
    // status set and no error.
    if (rc == CURLE_OK) {
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &res.status);
    } else {
        // A cut-off answer is no answer: keep nothing of it.
        res.status = 0;
        res.headers.clear();
        res.body.clear();
        // The flag is tested first because curl itself would report only a failed write.
        if (t.tooBig) res.error = "response body larger than 1 MiB";
        else res.error = std::string(curl_easy_strerror(rc)) + (errbuf[0] ? std::string(": ") + errbuf : std::string());
    }
    curl_easy_cleanup(c);
    return res;
}

namespace {

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Sunday is index 0 here and in kLongDays, which the weekday test in Assemble relies on.
const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Reads exactly `n` digits at `at` (a leading blank stands for a zero when `spacePad`).
bool Digits(const std::string& s, size_t at, size_t n, int& out, bool spacePad = false) {
    // Refuses a field running past the end, so callers needn't check the length first. On false,
    // `out` may hold a partial number and must not be used.
    if (at + n > s.size()) return false;
    out = 0;
    for (size_t i = at; i < at + n; ++i) {
        char c = s[i];
        if (spacePad && i == at && c == ' ') c = '0';
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

int IndexOf(const char* const* names, int count, const std::string& word) {
    for (int i = 0; i < count; ++i)
        if (word == names[i]) return i;
    return -1;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian), from <chrono>.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    using namespace std::chrono;
    return sys_days{year{static_cast<int>(y)} / month{m} / day{d}}.time_since_epoch().count();
}

// "HH:MM:SS" at `at`.
bool Clock(const std::string& s, size_t at, int& h, int& mi, int& sec) {
    return Digits(s, at, 2, h) && at + 2 < s.size() && s[at + 2] == ':' && Digits(s, at + 3, 2, mi) &&
           at + 5 < s.size() && s[at + 5] == ':' && Digits(s, at + 6, 2, sec);
}

// Takes `mon` from 0 to 11 and `weekday` from 0 for Sunday. For Sun, 06 Nov 1994 08:49:37 the day
// count is 9075, (9075 + 4) % 7 is 0 as given, and the result is 9075 * 86400 + 31777 = 784111777.
int64_t Assemble(int weekday, int y, int mon, int d, int h, int mi, int sec) {
    // February is given 29 days here; the leap year test below turns the 29th away in other years.
    static const int kMonthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mon < 0 || mon > 11 || d < 1 || d > kMonthDays[mon] || h > 23 || mi > 59 || sec > 59) return -1;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mon == 1 && d == 29 && !leap) return -1;
    const int64_t days = DaysFromCivil(y, static_cast<unsigned>(mon + 1), static_cast<unsigned>(d));
    // Dates before 1970 are refused, which keeps -1 free as the failure value and the remainder
    // below non-negative.
    if (days < 0) return -1;
    if (static_cast<int>((days + 4) % 7) != weekday) return -1;  // 1970-01-01 was a Thursday
    return days * 86400 + h * 3600 + mi * 60 + sec;
}

}  // namespace

int64_t ParseHttpDate(const std::string& text) {
    const std::string s = Trim(text);
    int y, d, h, mi, sec;
    // "Sun, 06 Nov 1994 08:49:37 GMT"
    if (s.size() == 29 && s[3] == ',' && s[4] == ' ' && s[7] == ' ' && s[11] == ' ' && s[16] == ' ' &&
        s.compare(25, 4, " GMT") == 0) {
        int wd = IndexOf(kDays, 7, s.substr(0, 3)), mon = IndexOf(kMonths, 12, s.substr(8, 3));
        if (wd < 0 || mon < 0 || !Digits(s, 5, 2, d) || !Digits(s, 12, 4, y) || !Clock(s, 17, h, mi, sec)) return -1;
        return Assemble(wd, y, mon, d, h, mi, sec);
    }
    // "Sun Nov  6 08:49:37 1994"
    if (s.size() == 24 && s[3] == ' ' && s[7] == ' ' && s[10] == ' ' && s[19] == ' ') {
        int wd = IndexOf(kDays, 7, s.substr(0, 3)), mon = IndexOf(kMonths, 12, s.substr(4, 3));
        if (wd < 0 || mon < 0 || !Digits(s, 8, 2, d, true) || !Clock(s, 11, h, mi, sec) || !Digits(s, 20, 4, y))
            return -1;
        return Assemble(wd, y, mon, d, h, mi, sec);
    }
    // "Sunday, 06-Nov-94 08:49:37 GMT"
    size_t comma = s.find(',');
    // "Sunday", "Monday" and "Friday" are the shortest names, hence 6. The exact length makes
    // every fixed index below valid: with the comma at 6 the text has 30 characters and p is 8.
    if (comma != std::string::npos && comma >= 6 && s.size() == comma + 24) {
        const size_t p = comma + 2;
        int wd = IndexOf(kLongDays, 7, s.substr(0, comma)), mon = IndexOf(kMonths, 12, s.substr(p + 3, 3));
        int yy;
        if (wd < 0 || mon < 0 || s[comma + 1] != ' ' || !Digits(s, p, 2, d) || s[p + 2] != '-' || s[p + 6] != '-' ||
            !Digits(s, p + 7, 2, yy) || s[p + 9] != ' ' || !Clock(s, p + 10, h, mi, sec) ||
            s.compare(p + 18, 4, " GMT") != 0)
            return -1;
        // Two-digit years: the nearest century that is not far in the future.
        y = yy < 70 ? 2000 + yy : 1900 + yy;
        return Assemble(wd, y, mon, d, h, mi, sec);
    }
    return -1;
}

}  // namespace eng
