// A real HTTP server on 127.0.0.1 for the online services' tests: answers each path with a
// scripted reply and records every request target as it arrived on the wire.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corvane::test {

struct HttpReply {
    int status = 200;
    std::string body;
    std::string contentType = "text/xml";
    bool chunked = false;    // sent without a Content-Length
    std::string redirectTo;  // a path: answers 302 with this Location
};

HttpReply okReply(std::string body);
HttpReply statusReply(int status, std::string body);
HttpReply chunkedReply(std::string body);
HttpReply redirectReply(std::string location);

class LocalHttpServer {
  public:
    LocalHttpServer();  // listening on a free port when the constructor returns
    // An https server with the certificate and key of these PEM files.
    LocalHttpServer(const std::string& certificatePem, const std::string& keyPem);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // "http://127.0.0.1:<port>" ("https://" for the TLS server)
    std::string address() const;
    int port() const;

    // The reply for a path (the part before "?"); other paths answer 404.
    void reply(const std::string& path, HttpReply reply);

    // Requests for the path wait, unanswered, until release(): a site that takes its time.
    void hold(const std::string& path);
    void release();
    // Requests of the path waiting in hold() now.
    int waiting(const std::string& path) const;

    // Each request's path and query exactly as the client sent them.
    std::vector<std::string> targets() const;

  private:
    struct Impl;
    void start();
    std::unique_ptr<Impl> impl_;
};

// GETs a URL of the TLS server without checking its certificate; the body of a 2xx reply.
std::optional<std::string> fetchSkippingVerification(const std::string& baseAddress,
                                                     const std::string& path);

// A port on 127.0.0.1 on which nothing listens (bound once, then released).
int unusedLocalPort();

// A socket that accepts connections into its backlog and never answers them.
class SilentListener {
  public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    std::string address() const;

  private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace corvane::test
