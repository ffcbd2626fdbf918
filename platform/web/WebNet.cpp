// The backup client and the time check in the browser: requests go out through
// fetch and their answers come back on the main thread between frames, which is
// where the game reads them anyway. With no server configured, the backup store is
// a folder of the save storage, as on the desktop.
#include <emscripten.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>
#include <map>

#include "platform/CloudClient.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/WebTime.h"

namespace eng {

namespace {

// One fetch; the page calls shop_net_answer(tag, status, body, date, etag, modified, error)
// once it ends. status 0: no answer (error says why), -1: timed out. etag is "\n" when
// the answer had none (an empty tag is still a tag); modified is -1 when absent or unreadable.
EM_JS(void, js_fetch, (int tag, const char* method, const char* url, const char* auth, const char* body, int timeoutMs), {
    const m = UTF8ToString(method), u = UTF8ToString(url), a = UTF8ToString(auth), b = UTF8ToString(body);
    const ctl = new AbortController();
    let timedOut = false;
    const timer = setTimeout(() => { timedOut = true; ctl.abort(); }, timeoutMs);
    const headers = {};
    if (a) headers['Authorization'] = 'Bearer ' + a;
    if (m === 'PUT') headers['Content-Type'] = 'application/json';
    const give = (status, text, date, etag, modified, err) => {
        clearTimeout(timer);
        const put = (s) => { const n = lengthBytesUTF8(s) + 1; const p = _malloc(n); stringToUTF8(s, p, n); return p; };
        const pb = put(text), pd = put(date), pt = put(etag), pe = put(err);
        _shop_net_answer(tag, status, pb, pd, pt, modified, pe);
        _free(pb); _free(pd); _free(pt); _free(pe);
    };
    const stamp = (h) => { const t = h ? Date.parse(h) : NaN; return isNaN(t) ? -1 : Math.floor(t / 1000); };
    fetch(u, {method: m, headers, body: m === 'PUT' ? b : undefined, signal: ctl.signal, cache: 'no-store',
              redirect: 'error'})
        .then(r => r.text().then(t => give(r.status, t.length > 1048576 ? "" : t, r.headers.get('Date') || "",
                                           r.headers.has('ETag') ? r.headers.get('ETag') : "\n",
                                           stamp(r.headers.get('Last-Modified')), "")))
        .catch(e => give(timedOut ? -1 : 0, "", "", "\n", -1, String(e && e.message || e)));
});

// Seconds since 1970 of an HTTP date, -1 when the browser cannot read it.
EM_JS(double, js_parse_date, (const char* text), {
    const t = Date.parse(UTF8ToString(text));
    return isNaN(t) ? -1 : Math.floor(t / 1000);
});

// Owns copies of the texts, because js_fetch frees its buffers as soon as shop_net_answer returns.
struct Answer {
    int status;
    std::string body, date, etag;  // etag "\n": none
    double modified;               // Unix seconds of Last-Modified, -1: none
    std::string error;
};
using Handler = std::function<void(const Answer&)>;
// `owner` is only compared as an address, never followed. The handlers capture their owner's
// `this`, so an entry must be gone before that object is.
struct Waiting {
    const void* owner;
    Handler handler;
};
// One table for the backup client and the time check, built on first use. An entry stays from
// Fetch until its answer comes or its owner is destroyed.
std::map<int, Waiting>& Pending() {
    static std::map<int, Waiting> p;
    return p;
}
// Tags only count up and are not handed out again after a drop, so a late answer cannot reach
// another request's handler.
int g_nextTag = 1;

// Answers still on their way to an object that is gone are dropped.
void DropAnswersFor(const void* owner) {
    // The browser's fetch is not aborted here; it runs on, and its answer then finds no tag. erase
    // gives the next valid iterator, so the loop must not step past it as well.
    for (auto it = Pending().begin(); it != Pending().end();)
        it = it->second.owner == owner ? Pending().erase(it) : std::next(it);
}

// Registers the handler under a new tag, then starts the browser's fetch and returns without
// waiting. An empty `auth` sends no Authorization header, and `body` is sent only with PUT.
int Fetch(const void* owner, const std::string& method, const std::string& url, const std::string& auth,
          const std::string& body, long timeoutMs, Handler h) {
    int tag = g_nextTag++;
    Pending()[tag] = {owner, std::move(h)};
    // js_fetch turns these pointers into JavaScript strings before it returns, so the caller's
    // strings need not outlive the call.
    js_fetch(tag, method.c_str(), url.c_str(), auth.c_str(), body.c_str(), static_cast<int>(timeoutMs));
    return tag;
}

// Makes any bytes fit into one URL path segment: "a/é" becomes "a%2F%C3%A9", since '/' is 0x2F and
// 'é' is the two UTF-8 bytes C3 A9.
std::string PercentEscape(const std::string& s) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned: a negative char would be invalid input for isalnum and a
    // negative index into kHex.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

}  // namespace eng

extern "C" EMSCRIPTEN_KEEPALIVE void shop_net_answer(int tag, int status, const char* body, const char* date,
                                                     const char* etag, double modified, const char* error) {
    auto& p = eng::Pending();
    auto it = p.find(tag);
    if (it == p.end()) return;  // its owner is gone
    // The handler is moved out and its entry erased before it runs, so it may start another fetch
    // or destroy its owner without touching an entry in use. A second answer for the same tag
    // finds nothing.
    eng::Handler h = std::move(it->second.handler);
    p.erase(it);
    h({status, body, date, etag, modified, error});
}

namespace eng {

// ---- SHA-256 (the page's crypto.subtle answers only later, and a write is confirmed at once) ----

std::string Sha256Hex(const std::string& bytes) {
    static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::string m = bytes;
    // Taken before the padding changes the length, and widened before multiplying: in a 32-bit
    // size_t the product would wrap from 512 MiB on.
    const uint64_t bits = static_cast<uint64_t>(bytes.size()) * 8;
    // Pads to whole 64-byte blocks, leaving 8 bytes for the length. 3 bytes become 4, then 56 with
    // zeros, then 64; 56 bytes no longer fit in one block and become 57, 120, then 128.
    m += static_cast<char>(0x80);
    while (m.size() % 64 != 56) m += '\0';
    // Highest byte first: for 3 bytes of input, `bits` is 24, written as seven zero bytes and
    // 0x18.
    for (int i = 7; i >= 0; --i) m += static_cast<char>((bits >> (i * 8)) & 0xff);
    // `n` must stay within 1 to 31, as a shift by 32 is undefined; the calls below use 2 to 25.
    auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    for (size_t at = 0; at < m.size(); at += 64) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i) {
            // Words are put together byte by byte, highest first, because WebAssembly memory is
            // little-endian and a plain copy would reverse them. "abc" with its padding starts
            // with 0x61626380.
            const auto* p = reinterpret_cast<const unsigned char*>(m.data() + at + i * 4);
            w[i] = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
        }
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; ++i) {
            uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The order matters: each variable takes its neighbour's old value, so `e` must read
            // `d` before `d` is overwritten, and `a` comes last.
            hh = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
        }
        // The sums carry over into the next block, so blocks must be taken in order; uint32_t
        // wraps as the algorithm needs.
        h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
    }
    static const char* kHex = "0123456789abcdef";
    std::string out;
    // Highest four bits first and leading zeros kept, so the result is 8 digits for each of 8
    // words, 64 in all.
    for (uint32_t v : h)
        for (int i = 28; i >= 0; i -= 4) out += kHex[(v >> i) & 15];
    return out;
}

// ---- The backup client ----

CloudClient::CloudClient(std::string baseUri, std::string storeDir, long timeoutMs)
    : base_(std::move(baseUri)), dir_(std::move(storeDir)), timeoutMs_(timeoutMs > 0 ? timeoutMs : 5000) {}

// A handler still waiting would otherwise write into results_ of a destroyed client.
CloudClient::~CloudClient() { DropAnswersFor(this); }

// With a folder store the result is already in results_ on return; with a server it is added in a
// later callback. Either way it carries the returned ticket.
uint64_t CloudClient::Queue(Job job) {
    job.ticket = nextTicket_++;
    if (folderStore()) {
        CloudResult r = Serve(job);
        r.ticket = job.ticket;
        r.op = job.op;
        results_.push_back(std::move(r));
        return job.ticket;
    }
    // The id is escaped so that a '/' in it cannot split the path: "a/b" asks for
    // /v1/records/a%2Fb.
    std::string url = job.op == CloudOp::CreateAccount ? CloudJoinUrl(base_, "/v1/accounts")
                                                       : CloudJoinUrl(base_, "/v1/records/" + PercentEscape(job.id));
    std::string method = job.op == CloudOp::CreateAccount ? "POST" : job.op == CloudOp::Put ? "PUT" : "GET";
    // Copied out first, because the next line moves `job` away.
    uint64_t ticket = job.ticket;
    // The job must outlive this call, as the handler needs it when the answer comes.
    auto shared = std::make_shared<Job>(std::move(job));
    Fetch(this, method, url, shared->op == CloudOp::CreateAccount ? "" : shared->token, shared->json, timeoutMs_,
          [this, shared](const Answer& a) {
              CloudResult r;
              // No HTTP answer at all: -1 is a timeout, and 0 carries the browser's own message.
              // Such results skip Interpret and Keep.
              if (a.status <= 0) {
                  r.status = a.status < 0 ? CloudResult::TimedOut : CloudResult::Unreachable;
                  r.error = a.status < 0 ? "timed out" : a.error;
              } else if (a.body.size() > kMaxRecordBytes) {
                  r.httpStatus = a.status;
                  r.status = CloudResult::BadAnswer;
                  r.error = "answer larger than allowed";
              } else {
                  // A missing tag is passed as null and an empty one as a pointer to an empty
                  // string, so Interpret can tell them apart. A header value cannot contain a
                  // newline, so "\n" is free to mean none.
                  r = Interpret(*shared, a.status, a.body, a.etag == "\n" ? nullptr : &a.etag,
                                static_cast<int64_t>(a.modified));
                  Keep(*shared, r);
              }
              r.ticket = shared->ticket;
              r.op = shared->op;
              results_.push_back(std::move(r));
          });
    return ticket;
}

// Hands over everything gathered so far and leaves the list empty, so a result is given out once.
// Server results stand in the order their answers came, which may differ from the order of the
// tickets.
std::vector<CloudResult> CloudClient::TakeResults() {
    std::vector<CloudResult> out;
    out.swap(results_);
    return out;
}

// A page cannot wait: answers come between frames.
bool CloudClient::WaitForResult(long) { return !results_.empty(); }

// No loop is needed here: Queue serves or sends each job itself.
void CloudClient::Run() {}
// Only the folder store is served at once; server requests go through fetch (Queue).
CloudResult CloudClient::Serve(const Job& job) {
    // Keep follows here just as it does after Interpret in Queue's handler, so both kinds of store
    // go through it.
    CloudResult r = ServeFolder(job);
    Keep(job, r);
    return r;
}
CloudResult CloudClient::ServeHttp(const Job& job) { return Serve(job); }

// ---- The time check ----

WebTimeRequest::WebTimeRequest(std::string url, long timeoutMs) {
    Fetch(this, "GET", url, "", "", timeoutMs, [this](const Answer& a) {
        WebTimeAnswer w;
        // Also catches 0 and -1, where no answer came; then the detail is the browser's error text
        // instead of a status.
        if (a.status < 200 || a.status > 299) {
            w.kind = WebTimeAnswer::Unreachable;
            w.detail = a.status > 0 ? "HTTP status " + std::to_string(a.status) : a.error;
        } else {
            double t = a.date.empty() ? -1 : js_parse_date(a.date.c_str());
            // Any negative time counts as unreadable, which includes a date before 1970.
            w.kind = t < 0 ? WebTimeAnswer::BadDate : WebTimeAnswer::Time;
            w.unixSeconds = static_cast<int64_t>(t);
            if (t < 0) w.detail = a.date.empty() ? "no Date header (a server of another origin must expose it)"
                                                 : "unreadable Date header";
        }
        answer_ = std::move(w);
    });
}

// The handler holds `this`, so it must not outlive the request.
WebTimeRequest::~WebTimeRequest() { DropAnswersFor(this); }

// Gives the answer once: nothing before it arrives, and nothing again after it was taken.
std::optional<WebTimeAnswer> WebTimeRequest::Poll() {
    if (!answer_ || taken_) return std::nullopt;
    taken_ = true;
    return answer_;
}

// Returns at once, because blocking the main thread would also hold up the callback that brings
// the answer; callers have to Poll again in later frames.
void WebTimeRequest::Wait() {}

}  // namespace eng
