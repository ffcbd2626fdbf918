// A folder of static files (a browser build of the game) served at / and
// below: GET and HEAD only, regular files only, no listings, and nothing
// outside the folder — no "..", no hidden names, no symbolic links followed.
#pragma once
#include <string>

#include "server/Http.h"

namespace srv {

class StaticFiles {
public:
    // Throws std::runtime_error when `dir` is not a folder that can be opened.
    explicit StaticFiles(const std::string& dir);
    ~StaticFiles();
    StaticFiles(const StaticFiles&) = delete;
    StaticFiles& operator=(const StaticFiles&) = delete;
    // Fills `res` with the file for the decoded request path (a folder gives
    // its index.html), or a 404.
    void Serve(const std::string& path, HttpResponse& res) const;

private:
    int root_ = -1;
};

// The Content-Type for a file name by its extension.
std::string ContentTypeFor(const std::string& name);

}  // namespace srv
