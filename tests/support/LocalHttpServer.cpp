/*
 * Serves scripted replies over loopback HTTP or HTTPS from a background thread, and offers sockets
 * for the cases where no server answers. The test's thread changes the replies and the held path
 * while httplib's handler threads read them, so one mutex guards that shared state. A request is
 * recorded first, then waits if its path is held, and only then looks up its reply. Shutting down
 * must wake the held requests before the server's thread can be joined.
 */
#include "LocalHttpServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <stdexcept>
#include <thread>

namespace corvane::test {

namespace {

// Binds a TCP socket to 127.0.0.1 on a port the system chooses.
int boundLoopbackSocket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free one; getsockname below then tells which it was.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("bind");
    }
    port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

HttpReply okReply(std::string body) {
    HttpReply r;
    r.body = std::move(body);
    return r;
}

HttpReply statusReply(int status, std::string body) {
    HttpReply r = okReply(std::move(body));
    r.status = status;
    return r;
}

HttpReply chunkedReply(std::string body) {
    HttpReply r = okReply(std::move(body));
    r.chunked = true;
    return r;
}

HttpReply redirectReply(std::string location) {
    HttpReply r;
    r.redirectTo = std::move(location);
    return r;
}

// owned must stay declared before server: members are initialised in declaration order, and the
// reference is taken from *owned.
struct LocalHttpServer::Impl {
    explicit Impl(std::unique_ptr<httplib::Server> s, bool tls)
        : owned(std::move(s)), server(*owned), tls(tls) {}
    std::unique_ptr<httplib::Server> owned;
    httplib::Server& server;
    bool tls;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::map<std::string, HttpReply> replies;
    std::vector<std::string> targets;
    std::condition_variable released;
    std::string held;
    bool stopping = false;
    std::map<std::string, int> waiting;
};

LocalHttpServer::LocalHttpServer()
    : impl_(std::make_unique<Impl>(std::make_unique<httplib::Server>(), false)) {
    start();
}

LocalHttpServer::LocalHttpServer(const std::string& certificatePem, const std::string& keyPem)
    : impl_(std::make_unique<Impl>(
          std::make_unique<httplib::SSLServer>(certificatePem.c_str(), keyPem.c_str()), true)) {
    // httplib reports an unusable certificate or key only through is_valid(), not from its
    // constructor.
    if (!impl_->server.is_valid()) throw std::runtime_error("cannot load the test certificate");
    start();
}

void LocalHttpServer::start() {
    Impl& impl = *impl_;
    // One request per connection, so an idle client does not keep a handler thread occupied
    // between requests.
    impl.server.set_keep_alive_max_count(1);
    // The handler runs on httplib's threads and keeps a reference to Impl, which stays valid
    // because the destructor joins the server's thread before impl_ goes.
    impl.server.Get(".*", [&impl](const httplib::Request& req, httplib::Response& res) {
        HttpReply reply;
        {
            std::unique_lock lock(impl.mutex);
            // Recorded before any wait, so a test can see the target of a request that is still
            // held.
            impl.targets.push_back(req.target);
            if (!impl.held.empty() && req.path == impl.held) {
                ++impl.waiting[req.path];
                // Waiting gives the mutex up, so other requests are still answered and the test
                // can call reply() or release() meanwhile.
                impl.released.wait(lock, [&] { return impl.stopping || impl.held != req.path; });
                --impl.waiting[req.path];
            }
            // Looked up after the wait, so a reply set while the request was held is the one it
            // gets. It is copied, and the sending below needs no lock.
            const auto it = impl.replies.find(req.path);
            if (it == impl.replies.end()) {
                res.status = 404;
                return;
            }
            reply = it->second;
        }
        if (!reply.redirectTo.empty()) {
            res.set_redirect(reply.redirectTo);
            return;
        }
        res.status = reply.status;
        if (reply.chunked) {
            // httplib calls the provider after this handler has returned, when reply is gone; the
            // shared pointer keeps the body alive until then.
            auto body = std::make_shared<std::string>(std::move(reply.body));
            res.set_chunked_content_provider(
                reply.contentType, [body](std::size_t offset, httplib::DataSink& sink) {
                    // A body of 40000 bytes goes out as 16384, 16384 and 7232; the call at offset
                    // 40000 then ends the stream. An empty body ends at the first call.
                    constexpr std::size_t piece = 16 * 1024;
                    if (offset < body->size()) {
                        if (!sink.write(body->data() + offset,
                                        std::min(piece, body->size() - offset))) {
                            return false;
                        }
                    } else {
                        sink.done();
                    }
                    return true;
                });
        } else {
            res.set_content(reply.body, reply.contentType.c_str());
        }
    });
    // Bound on the caller's thread, so the port is known, and a failure can be thrown, before the
    // server's thread exists.
    impl.port = impl.server.bind_to_any_port("127.0.0.1");
    if (impl.port <= 0) throw std::runtime_error("cannot bind the test HTTP server");
    impl.thread = std::thread([&impl] { impl.server.listen_after_bind(); });
    // stop() is lost on a server whose loop has not begun; the socket already queues
    // connections, so this waits only for the thread to start.
    while (!impl.server.is_running()) std::this_thread::yield();
}

LocalHttpServer::~LocalHttpServer() {
    {
        std::lock_guard lock(impl_->mutex);
        // Set under the mutex, so a handler cannot test its condition, miss this change and then
        // sleep through the notification. Without it a held request would never finish and join()
        // would hang.
        impl_->stopping = true;
    }
    impl_->released.notify_all();
    impl_->server.stop();
    impl_->thread.join();
}

std::string LocalHttpServer::address() const {
    return (impl_->tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(impl_->port);
}

int LocalHttpServer::port() const {
    return impl_->port;
}

void LocalHttpServer::reply(const std::string& path, HttpReply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->replies.insert_or_assign(path, std::move(reply));
}

void LocalHttpServer::hold(const std::string& path) {
    std::lock_guard lock(impl_->mutex);
    // One path is held at a time: a second call replaces the first.
    impl_->held = path;
}

void LocalHttpServer::release() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->held.clear();
    }
    impl_->released.notify_all();
}

int LocalHttpServer::waiting(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    const auto it = impl_->waiting.find(path);
    return it == impl_->waiting.end() ? 0 : it->second;
}

std::vector<std::string> LocalHttpServer::targets() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->targets;
}

// Gives nothing when the connection fails or the status is outside 200 to 299. That includes a
// redirect, which httplib does not follow unless asked to.
std::optional<std::string> fetchSkippingVerification(const std::string& baseAddress,
                                                     const std::string& path) {
    httplib::Client client(baseAddress);
    client.enable_server_certificate_verification(false);
    const auto result = client.Get(path.c_str());
    if (!result || result->status < 200 || result->status > 299) return std::nullopt;
    return result->body;
}

int unusedLocalPort() {
    int port = 0;
    ::close(boundLoopbackSocket(port));
    return port;
}

SilentListener::SilentListener() {
    fd_ = boundLoopbackSocket(port_);
    // The kernel completes connections up to the backlog without an accept(), so a client connects
    // and then waits for an answer. On failure the socket is closed here, since a constructor that
    // throws gets no destructor call.
    if (::listen(fd_, 16) != 0) {
        ::close(fd_);
        throw std::runtime_error("listen");
    }
}

SilentListener::~SilentListener() {
    ::close(fd_);
}

std::string SilentListener::address() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

}  // namespace corvane::test
