// A synchronous HTTP GET that answers the body of a successful reply or nothing; the
// online services use it through this interface so tests and the program share one path.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace corvane {

class HttpClient {
  public:
    virtual ~HttpClient() = default;
    // The body of a 2xx reply; nothing when the request fails in any way.
    virtual std::optional<std::string> get(const std::string& url) = 0;
    // The program is ending: requests under way give up soon, later ones at once.
    virtual void cancelAll() {}
};

// Replies larger than this are no version file or list reply, and are dropped.
inline constexpr std::size_t maxHttpBodyBytes = 1024u * 1024u;

// libcurl behind the interface. Safe to use from several threads at once: every request
// has its own easy handle.
class CurlHttpClient final : public HttpClient {
  public:
    static constexpr std::chrono::milliseconds defaultTimeout{10000};

    explicit CurlHttpClient(std::chrono::milliseconds connectTimeout = defaultTimeout,
                            std::chrono::milliseconds totalTimeout = defaultTimeout,
                            std::size_t maxBodyBytes = maxHttpBodyBytes);

    std::optional<std::string> get(const std::string& url) override;
    void cancelAll() override;

  private:
    std::atomic<bool> cancelled_{false};
    std::chrono::milliseconds connectTimeout_;
    std::chrono::milliseconds totalTimeout_;
    std::size_t maxBodyBytes_;
};

}  // namespace corvane
