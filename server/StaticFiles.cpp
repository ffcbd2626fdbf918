/*
 * Turns a decoded request path into an open descriptor and headers, or a 404. The path is split at
 * its slashes and walked one folder at a time from a root descriptor opened once, with each name
 * checked before it is opened. What was opened is then examined through its descriptor, so the
 * checks and the reply concern the same file. Serve changes no member, so calls can share one
 * object.
 */
#include "server/StaticFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "server/Api.h"

namespace srv {
namespace {

// Each step is opened below the one before with O_NOFOLLOW, so a link
// anywhere on the way ends the walk instead of leading out of the folder.
int OpenBelow(int dir, const std::string& name, bool wantDir) {
    // O_NONBLOCK keeps the open from hanging on a named pipe without a writer; Serve then turns
    // away whatever is not a regular file.
    int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (wantDir ? O_DIRECTORY : O_NONBLOCK);
    return openat(dir, name.c_str(), flags);
}

bool Acceptable(const std::string& part) {
    if (part.empty() || part.front() == '.') return false;  // "..", "." and hidden files
    for (unsigned char c : part)
        if (c < 0x20 || c == 0x7f || c == '\\') return false;
    return true;
}

}  // namespace

std::string ContentTypeFor(const std::string& name) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".json", "application/json"},
        {".css", "text/css; charset=utf-8"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ttf", "font/ttf"},
        {".woff2", "font/woff2"},
        {".webmanifest", "application/manifest+json"},
        {".txt", "text/plain; charset=utf-8"},
    };
    // Only the last extension counts, and case matters: "app.js.map" is looked up as ".map" and
    // gets the default type.
    auto dot = name.rfind('.');
    if (dot != std::string::npos) {
        std::string ext = name.substr(dot);
        for (auto& [e, type] : kTypes)
            if (ext == e) return type;
    }
    return "application/octet-stream";
}

StaticFiles::StaticFiles(const std::string& dir) {
    root_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_ < 0) throw std::runtime_error("cannot open the web root " + dir);
}

StaticFiles::~StaticFiles() {
    if (root_ >= 0) close(root_);
}

void StaticFiles::Serve(const std::string& path, HttpResponse& res) const {
    std::vector<std::string> parts;
    // Starts past the leading slash. "/a/b.js" gives "a" and "b.js"; "/a/" gives "a" and an empty
    // part, which becomes index.html below.
    size_t at = 1;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    // "/" and "/dir/" name the folder's index page.
    if (parts.empty() || parts.back().empty()) {
        if (!parts.empty()) parts.pop_back();
        parts.push_back("index.html");
    }
    auto notFound = [&] {
        res.status = 404;
        res.Content(R"({"error":"not found"})", "application/json");
    };
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return notFound();
    // A duplicate, because the walk closes each folder once the next is open and root_ must stay
    // open for later requests.
    int dir = dup(root_);
    for (size_t i = 0; i + 1 < parts.size() && dir >= 0; ++i) {
        int next = Acceptable(parts[i]) ? OpenBelow(dir, parts[i], true) : -1;
        close(dir);
        dir = next;
    }
    if (dir < 0 || !Acceptable(parts.back())) {
        if (dir >= 0) close(dir);
        return notFound();
    }
    std::string name = parts.back();
    int fd = OpenBelow(dir, name, false);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        // A folder named without its slash: its index page, never a listing.
        int sub = fd;
        fd = OpenBelow(sub, "index.html", false);
        close(sub);
        name = "index.html";
        // A zeroed st is not a regular file, so a failed fstat ends in the 404 below.
        if (fd >= 0 && fstat(fd, &st) != 0) st = {};
    }
    close(dir);
    if (fd < 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) close(fd);
        return notFound();
    }
    res.status = 200;
    // The descriptor now belongs to the response, which is why it is not closed here.
    res.fileFd = fd;
    res.fileSize = static_cast<unsigned long long>(st.st_size);
    res.Set("Content-Type", ContentTypeFor(name));
    res.Set("X-Content-Type-Options", "nosniff");
    res.Set("Cache-Control", "no-cache");
    res.Set("Last-Modified", HttpDate(static_cast<int64_t>(st.st_mtime)));
}

}  // namespace srv
