#include "online/HttpClient.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "common/BuildConfig.h"

namespace corvane {

namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// Redirects beyond this many are a loop or a misconfigured site.
constexpr long maxRedirects = 5;

struct Body {
    std::string data;
    std::size_t limit;
};

std::size_t collect(char* bytes, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const std::size_t n = size * count;
    // Answering less than was handed over makes libcurl abort the transfer.
    if (n > body->limit - body->data.size()) return 0;
    body->data.append(bytes, n);
    return n;
}

// libcurl asks this at least about once a second, also while a silent site keeps it waiting.
int keepGoing(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CurlHttpClient::CurlHttpClient(std::chrono::milliseconds connectTimeout,
                               std::chrono::milliseconds totalTimeout, std::size_t maxBodyBytes)
    : connectTimeout_(connectTimeout), totalTimeout_(totalTimeout), maxBodyBytes_(maxBodyBytes) {
    initialiseCurlOnce();
}

std::optional<std::string> CurlHttpClient::get(const std::string& url) {
    const EasyHandle handle(curl_easy_init());
    if (!handle) return std::nullopt;
    CURL* h = handle.get();
    Body body{{}, maxBodyBytes_};
    const std::string userAgent = std::string("Corvane/") + build::versionString;

    bool ok = curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK;
    // Only web addresses: no file://, no other schemes, also after a redirect.
    ok = ok && curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_MAXREDIRS, maxRedirects) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                                static_cast<long>(connectTimeout_.count())) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(totalTimeout_.count())) ==
                   CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    // Time-outs must not use SIGALRM: requests also run on the supervision thread.
    ok = ok && curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    // A declared length over the cap ends the request before any byte is read.
    ok = ok && curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                                static_cast<curl_off_t>(maxBodyBytes_)) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_WRITEDATA, &body) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &keepGoing) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_XFERINFODATA, &cancelled_) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    if (!ok || cancelled_) return std::nullopt;

    if (curl_easy_perform(h) != CURLE_OK) return std::nullopt;
    long status = 0;
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return std::nullopt;
    if (status < 200 || status > 299) return std::nullopt;
    return std::move(body.data);
}

void CurlHttpClient::cancelAll() {
    cancelled_ = true;
}

}  // namespace corvane
