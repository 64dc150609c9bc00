#include "online/HttpClient.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <memory>
#include <optional>

#include "common/BuildConfig.h"

namespace corvane {

namespace {

// libcurl is loaded at the first request, not with the program nor with its client: its
// libraries (TLS, Kerberos, LDAP, …) take longer to load than a short-lived `corvane-headless
// ctl` takes altogether, are 7 MiB of a run's resident memory, and most runs make no request.
// The first request may come on any thread: the static's initialisation is guarded, and
// curl_global_init is thread-safe itself from libcurl 7.84 on.
struct Curl {
    CURLcode (*globalInit)(long);
    CURL* (*easyInit)();
    void (*easyCleanup)(CURL*);
    CURLcode (*easySetopt)(CURL*, CURLoption, ...);
    CURLcode (*easyPerform)(CURL*);
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
};

template <typename F>
bool resolve(void* library, const char* name, F& into) {
    into = reinterpret_cast<F>(::dlsym(library, name));
    return into != nullptr;
}

// The library once loaded and initialised, or nothing: then every request fails.
const Curl* curl() {
    static const std::optional<Curl> loaded = []() -> std::optional<Curl> {
        void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library) return std::nullopt;
        Curl c{};
        if (!resolve(library, "curl_global_init", c.globalInit) ||
            !resolve(library, "curl_easy_init", c.easyInit) ||
            !resolve(library, "curl_easy_cleanup", c.easyCleanup) ||
            !resolve(library, "curl_easy_setopt", c.easySetopt) ||
            !resolve(library, "curl_easy_perform", c.easyPerform) ||
            !resolve(library, "curl_easy_getinfo", c.easyGetinfo) ||
            c.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            return std::nullopt;
        }
        return c;
    }();
    return loaded ? &*loaded : nullptr;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl()->easyCleanup(handle); }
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

}  // namespace

CurlHttpClient::CurlHttpClient(std::chrono::milliseconds connectTimeout,
                               std::chrono::milliseconds totalTimeout, std::size_t maxBodyBytes)
    : connectTimeout_(connectTimeout), totalTimeout_(totalTimeout), maxBodyBytes_(maxBodyBytes) {}

std::optional<std::string> CurlHttpClient::get(const std::string& url) {
    const Curl* const api = curl();
    if (!api) return std::nullopt;
    const EasyHandle handle(api->easyInit());
    if (!handle) return std::nullopt;
    CURL* h = handle.get();
    Body body{{}, maxBodyBytes_};
    const std::string userAgent = std::string("Corvane/") + build::versionString;

    bool ok = api->easySetopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK;
    // Only web addresses: no file://, no other schemes, also after a redirect.
    ok = ok && api->easySetopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && api->easySetopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && api->easySetopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && api->easySetopt(h, CURLOPT_MAXREDIRS, maxRedirects) == CURLE_OK;
    ok = ok && api->easySetopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                               static_cast<long>(connectTimeout_.count())) == CURLE_OK;
    ok = ok && api->easySetopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(totalTimeout_.count())) ==
                   CURLE_OK;
    ok = ok && api->easySetopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && api->easySetopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    // Time-outs must not use SIGALRM: requests also run on the supervision thread.
    ok = ok && api->easySetopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    // A declared length over the cap ends the request before any byte is read.
    ok = ok && api->easySetopt(h, CURLOPT_MAXFILESIZE_LARGE,
                               static_cast<curl_off_t>(maxBodyBytes_)) == CURLE_OK;
    ok = ok && api->easySetopt(h, CURLOPT_USERAGENT, userAgent.c_str()) == CURLE_OK;
    ok = ok && api->easySetopt(h, CURLOPT_WRITEFUNCTION, &collect) == CURLE_OK;
    ok = ok && api->easySetopt(h, CURLOPT_WRITEDATA, &body) == CURLE_OK;
    ok = ok && api->easySetopt(h, CURLOPT_XFERINFOFUNCTION, &keepGoing) == CURLE_OK;
    ok = ok && api->easySetopt(h, CURLOPT_XFERINFODATA, &cancelled_) == CURLE_OK;
    ok = ok && api->easySetopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    if (!ok || cancelled_) return std::nullopt;

    if (api->easyPerform(h) != CURLE_OK) return std::nullopt;
    long status = 0;
    if (api->easyGetinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return std::nullopt;
    if (status < 200 || status > 299) return std::nullopt;
    return std::move(body.data);
}

void CurlHttpClient::cancelAll() {
    cancelled_ = true;
}

}  // namespace corvane
