// The backup client and the time check in the browser: requests go out through
// fetch and their answers come back on the main thread between frames, which is
// where the game reads them anyway. With no server configured, the backup store is
// a folder of the save storage, as on the desktop.
#include <emscripten.h>

#include <cctype>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/CloudClient.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/WebTime.h"

namespace eng {

namespace {

// One fetch; the page calls shop_net_answer(tag, status, body, date, error) once it
// ends. status 0: no answer (error says why), -1: timed out.
EM_JS(void, js_fetch, (int tag, const char* method, const char* url, const char* auth, const char* body, int timeoutMs), {
    const m = UTF8ToString(method), u = UTF8ToString(url), a = UTF8ToString(auth), b = UTF8ToString(body);
    const ctl = new AbortController();
    let timedOut = false;
    const timer = setTimeout(() => { timedOut = true; ctl.abort(); }, timeoutMs);
    const headers = {};
    if (a) headers['Authorization'] = 'Bearer ' + a;
    if (m === 'PUT') headers['Content-Type'] = 'application/json';
    const give = (status, text, date, err) => {
        clearTimeout(timer);
        const put = (s) => { const n = lengthBytesUTF8(s) + 1; const p = _malloc(n); stringToUTF8(s, p, n); return p; };
        const pb = put(text), pd = put(date), pe = put(err);
        _shop_net_answer(tag, status, pb, pd, pe);
        _free(pb); _free(pd); _free(pe);
    };
    fetch(u, {method: m, headers, body: m === 'PUT' ? b : undefined, signal: ctl.signal, cache: 'no-store',
              redirect: 'error'})
        .then(r => r.text().then(t => give(r.status, t.length > 1048576 ? "" : t, r.headers.get('Date') || "", "")))
        .catch(e => give(timedOut ? -1 : 0, "", "", String(e && e.message || e)));
});

// Seconds since 1970 of an HTTP date, -1 when the browser cannot read it.
EM_JS(double, js_parse_date, (const char* text), {
    const t = Date.parse(UTF8ToString(text));
    return isNaN(t) ? -1 : Math.floor(t / 1000);
});

struct Answer {
    int status;
    std::string body, date, error;
};
using Handler = std::function<void(const Answer&)>;
struct Waiting {
    const void* owner;
    Handler handler;
};
std::map<int, Waiting>& Pending() {
    static std::map<int, Waiting> p;
    return p;
}
int g_nextTag = 1;

// Answers still on their way to an object that is gone are dropped.
void DropAnswersFor(const void* owner) {
    for (auto it = Pending().begin(); it != Pending().end();)
        it = it->second.owner == owner ? Pending().erase(it) : std::next(it);
}

int Fetch(const void* owner, const std::string& method, const std::string& url, const std::string& auth,
          const std::string& body, long timeoutMs, Handler h) {
    int tag = g_nextTag++;
    Pending()[tag] = {owner, std::move(h)};
    js_fetch(tag, method.c_str(), url.c_str(), auth.c_str(), body.c_str(), static_cast<int>(timeoutMs));
    return tag;
}

std::string JoinUrl(std::string base, const std::string& path) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + path;
}

bool IsStoreId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string PercentEscape(const std::string& s) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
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
                                                     const char* error) {
    auto& p = eng::Pending();
    auto it = p.find(tag);
    if (it == p.end()) return;  // its owner is gone
    eng::Handler h = std::move(it->second.handler);
    p.erase(it);
    h({status, body, date, error});
}

namespace eng {

// ---- Files the folder store and the account keep, owner-only where the system has owners ----

bool MakeOwnerOnly(const std::string&) { return true; }

bool WriteOwnerOnlyAtomic(const std::string& path, const std::string& bytes) {
    return WriteFileAtomic(path, bytes);
}

std::string RandomHex(size_t bytes) {
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes; ++i) {
        // crypto.getRandomValues, the browser's strong source.
        unsigned c = static_cast<unsigned>(EM_ASM_INT({ return crypto.getRandomValues(new Uint8Array(1))[0]; }));
        out += kHex[(c >> 4) & 15];
        out += kHex[c & 15];
    }
    return out;
}

// ---- The backup client ----

CloudClient::CloudClient(std::string baseUri, std::string storeDir, long timeoutMs)
    : base_(std::move(baseUri)), dir_(std::move(storeDir)), timeoutMs_(timeoutMs > 0 ? timeoutMs : 5000) {}

CloudClient::~CloudClient() { DropAnswersFor(this); }

uint64_t CloudClient::Queue(Job job) {
    job.ticket = nextTicket_++;
    if (folderStore()) {
        CloudResult r = ServeFolder(job);
        r.ticket = job.ticket;
        r.op = job.op;
        results_.push_back(std::move(r));
        return job.ticket;
    }
    std::string url = job.op == CloudOp::CreateAccount ? JoinUrl(base_, "/v1/accounts")
                                                       : JoinUrl(base_, "/v1/records/" + PercentEscape(job.id));
    std::string method = job.op == CloudOp::CreateAccount ? "POST" : job.op == CloudOp::Put ? "PUT" : "GET";
    uint64_t ticket = job.ticket;
    CloudOp op = job.op;
    Fetch(this, method, url, op == CloudOp::CreateAccount ? "" : job.token, job.json, timeoutMs_,
          [this, ticket, op](const Answer& a) {
              CloudResult r;
              r.ticket = ticket;
              r.op = op;
              r.httpStatus = a.status > 0 ? a.status : 0;
              if (a.status <= 0) {
                  r.status = a.status < 0 ? CloudResult::TimedOut : CloudResult::Unreachable;
                  r.error = a.status < 0 ? "timed out" : a.error;
              } else if (op == CloudOp::CreateAccount) {
                  auto j = nlohmann::json::parse(a.body, nullptr, false);
                  if (a.status != 201 && a.status != 200) {
                      r.status = a.status == 429 || a.status >= 500 ? CloudResult::Unreachable : CloudResult::Refused;
                      r.error = "account refused, status " + std::to_string(a.status);
                  } else if (!j.is_object() || !j.contains("id") || !j.contains("token") || !j["id"].is_string() ||
                             !j["token"].is_string()) {
                      r.status = CloudResult::BadAnswer;
                      r.error = "account answer is not an id and a token";
                  } else {
                      r.id = j["id"].get<std::string>();
                      r.token = j["token"].get<std::string>();
                      r.status = CloudResult::Ok;
                  }
              } else if (a.status == 200) {
                  r.status = a.body.size() <= kMaxRecordBytes ? CloudResult::Ok : CloudResult::BadAnswer;
                  if (op == CloudOp::Get && r.status == CloudResult::Ok) r.body = a.body;
              } else if (a.status == 404 && op == CloudOp::Get) {
                  r.status = CloudResult::NotFound;
              } else {
                  r.status = a.status == 429 || a.status >= 500 ? CloudResult::Unreachable : CloudResult::Refused;
                  r.error = "status " + std::to_string(a.status);
              }
              results_.push_back(std::move(r));
          });
    return ticket;
}

uint64_t CloudClient::CreateAccount() { return Queue({0, CloudOp::CreateAccount, "", "", "", -1}); }
uint64_t CloudClient::Put(const std::string& id, const std::string& token, const std::string& json, int64_t savedAt) {
    return Queue({0, CloudOp::Put, id, token, json, savedAt});
}
uint64_t CloudClient::Get(const std::string& id, const std::string& token) {
    return Queue({0, CloudOp::Get, id, token, "", -1});
}

std::vector<CloudResult> CloudClient::TakeResults() {
    std::vector<CloudResult> out;
    out.swap(results_);
    return out;
}

// A page cannot wait: answers come between frames.
bool CloudClient::WaitForResult(long) { return !results_.empty(); }

void CloudClient::Run() {}
CloudResult CloudClient::Serve(const Job& job) { return ServeFolder(job); }
CloudResult CloudClient::ServeHttp(const Job& job) { return ServeFolder(job); }

// The store in the browser's own storage: one file per account holding its token
// and its record, in the same form as the desktop's folder store.
CloudResult CloudClient::ServeFolder(const Job& job) {
    CloudResult r;
    if (!MakeDirs(dir_)) {
        r.error = "cannot make the backup folder";
        return r;
    }
    if (job.op == CloudOp::CreateAccount) {
        r.id = RandomHex(16);
        r.token = RandomHex(32);
        if (!WriteFileAtomic(dir_ + "/" + r.id + ".json", nlohmann::json{{"token", r.token}}.dump())) {
            r.error = "cannot write the account";
            return r;
        }
        r.status = CloudResult::Ok;
        return r;
    }
    r.status = CloudResult::Refused;
    auto text = IsStoreId(job.id) ? ReadFile(dir_ + "/" + job.id + ".json") : std::nullopt;
    if (!text) {
        r.error = "unknown account";
        return r;
    }
    auto j = text->size() <= kMaxRecordBytes + 256 ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    if (!j.is_object() || !j.contains("token") || !j["token"].is_string()) {
        r.status = CloudResult::BadAnswer;
        r.error = "damaged account file";
        return r;
    }
    if (j["token"].get<std::string>() != job.token) {
        r.error = "wrong token";
        return r;
    }
    if (job.op == CloudOp::Put) {
        j["record"] = job.json;
        j["savedAt"] = job.savedAt;
        bool ok = WriteFileAtomic(dir_ + "/" + job.id + ".json", j.dump());
        r.status = ok ? CloudResult::Ok : CloudResult::Unreachable;
        if (!ok) r.error = "cannot write the record";
        return r;
    }
    if (!j.contains("record") || !j["record"].is_string()) {
        r.status = CloudResult::NotFound;
        return r;
    }
    r.body = j["record"].get<std::string>();
    if (j.contains("savedAt") && j["savedAt"].is_number_integer()) r.savedAt = j["savedAt"].get<int64_t>();
    r.status = CloudResult::Ok;
    return r;
}

// ---- The time check ----

WebTimeRequest::WebTimeRequest(std::string url, long timeoutMs) {
    Fetch(this, "GET", url, "", "", timeoutMs, [this](const Answer& a) {
        WebTimeAnswer w;
        if (a.status < 200 || a.status > 299) {
            w.kind = WebTimeAnswer::Unreachable;
            w.detail = a.status > 0 ? "HTTP status " + std::to_string(a.status) : a.error;
        } else {
            double t = a.date.empty() ? -1 : js_parse_date(a.date.c_str());
            w.kind = t < 0 ? WebTimeAnswer::BadDate : WebTimeAnswer::Time;
            w.unixSeconds = static_cast<int64_t>(t);
            if (t < 0) w.detail = a.date.empty() ? "no Date header (a server of another origin must expose it)"
                                                 : "unreadable Date header";
        }
        answer_ = std::move(w);
    });
}

WebTimeRequest::~WebTimeRequest() { DropAnswersFor(this); }

std::optional<WebTimeAnswer> WebTimeRequest::Poll() {
    if (!answer_ || taken_) return std::nullopt;
    taken_ = true;
    return answer_;
}

void WebTimeRequest::Wait() {}

}  // namespace eng
