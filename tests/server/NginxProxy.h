// nginx from the system in front of a loopback server, as the reverse-proxy
// deployment runs it (request buffering on), started in a folder of its own
// with no root paths and ended with its owner (or with the owner's death).
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace srvtest {

// The nginx program: SHOP_TEST_NGINX, else the Debian path; "" when neither.
inline std::string NginxBinary() {
    const char* env = std::getenv("SHOP_TEST_NGINX");
    std::string path = env && *env ? env : "/usr/sbin/nginx";
    return access(path.c_str(), X_OK) == 0 ? path : "";
}

inline int FreeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

inline bool Accepts(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

class NginxProxy {
public:
    // `dir` must exist and be writable; nginx keeps its files there.
    NginxProxy(const std::string& nginx, const std::string& dir, int upstreamPort) {
        for (int attempt = 0; attempt < 3 && port == 0; ++attempt) {
            int p = FreeLoopbackPort();
            WriteConfig(dir, p, upstreamPort);
            pid_ = fork();
            if (pid_ == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test or tool that started it
                execl(nginx.c_str(), nginx.c_str(), "-p", dir.c_str(), "-c", (dir + "/nginx.conf").c_str(), "-e",
                      (dir + "/error.log").c_str(), "-g", "daemon off;", static_cast<char*>(nullptr));
                _exit(127);
            }
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < until) {
                if (Accepts(p)) {
                    port = p;
                    break;
                }
                if (waitpid(pid_, nullptr, WNOHANG) == pid_) {  // could not start (the port was taken)
                    pid_ = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (port == 0) Stop();
        }
    }
    ~NginxProxy() { Stop(); }
    NginxProxy(const NginxProxy&) = delete;
    NginxProxy& operator=(const NginxProxy&) = delete;
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    bool ok() const { return port > 0; }
    int port = 0;

private:
    static void WriteConfig(const std::string& dir, int port, int upstream) {
        std::ofstream c(dir + "/nginx.conf");
        c << "master_process off;\n"  // one process: it stops with its owner
             "pid " << dir << "/nginx.pid;\n"
             "error_log " << dir << "/error.log warn;\n"
             "events { worker_connections 1024; }\n"
             "http {\n"
             "  access_log off;\n"
             "  client_body_temp_path " << dir << "/body;\n"
             "  proxy_temp_path " << dir << "/proxy;\n"
             "  fastcgi_temp_path " << dir << "/fastcgi;\n"
             "  uwsgi_temp_path " << dir << "/uwsgi;\n"
             "  scgi_temp_path " << dir << "/scgi;\n"
             "  client_max_body_size 64k;\n"
             "  client_header_timeout 2s;\n"
             "  client_body_timeout 2s;\n"
             "  keepalive_timeout 5s;\n"
             "  lingering_timeout 1s;\n"
             // Kept-alive connections to the server are let go before the server's own
             // idle limit (1 s at the least), so nginx never sends on one being closed.
             "  upstream backup { server 127.0.0.1:" << upstream << "; keepalive 32; keepalive_timeout 500ms; }\n"
             "  server {\n"
             "    listen 127.0.0.1:" << port << ";\n"
             "    location / {\n"
             "      proxy_pass http://backup;\n"
             "      proxy_http_version 1.1;\n"
             "      proxy_set_header Connection \"\";\n"
             "      proxy_set_header X-Forwarded-For $remote_addr;\n"
             "      proxy_request_buffering on;\n"
             "    }\n"
             "  }\n"
             "}\n";
    }
    pid_t pid_ = -1;
};

}  // namespace srvtest
