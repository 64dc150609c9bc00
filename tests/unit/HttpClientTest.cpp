/*
 * Exercises CurlHttpClient against small servers on the local machine. A test scripts replies by
 * path, calls get() and looks at the optional body; the server's list of targets shows what was
 * really asked for. An empty optional stands for every kind of failure tested here: a bad status,
 * a refused scheme, an oversized body, a time-out or an untrusted certificate.
 */
#include "online/HttpClient.h"

#include <gtest/gtest.h>

#include <chrono>

#include "LocalHttpServer.h"
#include "TempDir.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

class HttpClientTest : public ::testing::Test {
  protected:
    test::LocalHttpServer server;
    CurlHttpClient http{2s, 5s};
};

TEST_F(HttpClientTest, AnswersTheBodyAndSendsTheTargetAsGiven) {
    server.reply("/a/b.xml", test::okReply("hello"));
    // The reply is scripted for the path alone, while the query goes along. "%41" must stay as it
    // is and not turn into "A", which the recorded target proves.
    EXPECT_EQ(http.get(server.address() + "/a/b.xml?x=%41%20b&y=1"), "hello");
    ASSERT_EQ(server.targets().size(), 1u);
    EXPECT_EQ(server.targets()[0], "/a/b.xml?x=%41%20b&y=1");
}

TEST_F(HttpClientTest, AnEmptyBodyIsAReply) {
    server.reply("/empty", test::okReply(""));
    // An empty optional does not compare equal to "", so this tells an empty body from a failed
    // request.
    EXPECT_EQ(http.get(server.address() + "/empty"), "");
}

TEST_F(HttpClientTest, AStatusOutside2xxIsNoReply) {
    // The error replies carry bodies on purpose: text sent along with a 404 or 500 must not be
    // taken for an answer.
    server.reply("/gone", test::statusReply(404, "<plist/>"));
    server.reply("/broken", test::statusReply(500, "oops"));
    EXPECT_EQ(http.get(server.address() + "/gone"), std::nullopt);
    EXPECT_EQ(http.get(server.address() + "/broken"), std::nullopt);
    EXPECT_EQ(http.get(server.address() + "/never-scripted"), std::nullopt);
}

TEST_F(HttpClientTest, FollowsARedirectButNotALoop) {
    server.reply("/old", test::redirectReply("/new"));
    server.reply("/new", test::okReply("moved here"));
    server.reply("/loop", test::redirectReply("/loop"));
    EXPECT_EQ(http.get(server.address() + "/old"), "moved here");
    EXPECT_EQ(http.get(server.address() + "/loop"), std::nullopt);
    // Two requests for /old and /new, one for the first /loop and at most six more for its
    // redirects, nine in total.
    EXPECT_LE(server.targets().size(), 2u + 1u + 6u);  // a loop stops after the limit
}

TEST_F(HttpClientTest, ARedirectToAFileIsNotFollowed) {
    // The limit on schemes must hold for the redirect's target too, not just for the address given
    // to get(); otherwise a web server could make the client read a local file.
    server.reply("/sneaky", test::redirectReply("file:///etc/hostname"));
    EXPECT_EQ(http.get(server.address() + "/sneaky"), std::nullopt);
}

TEST_F(HttpClientTest, OnlyWebAddressesAreFetched) {
    EXPECT_EQ(http.get("file:///etc/hostname"), std::nullopt);
    EXPECT_EQ(http.get("not a url"), std::nullopt);
}

// The name labels the test, chunked picks the way the body is sent, and answered says whether a
// body should come back.
struct BodySizeCase {
    const char* name;
    std::size_t size;
    bool chunked;
    bool answered;
};

class HttpBodyCapTest : public HttpClientTest,
                        public ::testing::WithParamInterface<BodySizeCase> {};

TEST_P(HttpBodyCapTest, BodiesOverOneMebibyteAreDropped) {
    const BodySizeCase& c = GetParam();
    const std::string big(c.size, 'x');
    // A chunked reply announces no total length, so an excess can be noticed only while the data
    // arrives. The plain reply covers the ordinary transfer.
    server.reply("/big", c.chunked ? test::chunkedReply(big) : test::okReply(big));
    const auto body = http.get(server.address() + "/big");
    EXPECT_EQ(body.has_value(), c.answered);
    if (body) {
        EXPECT_EQ(body->size(), c.size);
    }
}

// The cap is inclusive: a body of exactly maxHttpBodyBytes is returned and one byte more is
// dropped, in both ways of sending. A body over the cap gives no reply at all, not a shortened
// one.
INSTANTIATE_TEST_SUITE_P(
    Sizes, HttpBodyCapTest,
    ::testing::Values(BodySizeCase{"exactlyTheCap", maxHttpBodyBytes, false, true},
                      BodySizeCase{"oneByteOver", maxHttpBodyBytes + 1, false, false},
                      BodySizeCase{"chunkedAtTheCap", maxHttpBodyBytes, true, true},
                      BodySizeCase{"chunkedOneByteOver", maxHttpBodyBytes + 1, true, false},
                      BodySizeCase{"chunkedHuge", 16 * maxHttpBodyBytes, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpClientFailureTest, NothingListeningIsNoReply) {
    CurlHttpClient http{2s, 5s};
    // With no listener on the port the connection fails, and this has to end as an empty optional
    // like any other failure.
    const std::string url = "http://127.0.0.1:" + std::to_string(test::unusedLocalPort()) + "/";
    EXPECT_EQ(http.get(url), std::nullopt);
}

TEST(HttpClientFailureTest, AServerThatNeverAnswersEndsAtTheTimeOut) {
    test::SilentListener silent;
    // Short limits keep the test quick. The lower bound of 250 ms lies between the two, so a pass
    // shows that the second limit, 300 ms, ended the wait; the upper bound leaves room for a slow
    // machine.
    CurlHttpClient http{200ms, 300ms};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(http.get(silent.address() + "/version/versioncheck.xml"), std::nullopt);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 3s);
}

// A site whose certificate nobody vouches for is no site: the reply is not read.
TEST(HttpClientFailureTest, AnUntrustedCertificateIsRefused) {
    test::TempDir dir;
    const std::string cert = dir.file("cert.pem"), key = dir.file("key.pem");
    const std::string make =
        "/usr/bin/openssl req -x509 -newkey rsa:2048 -nodes -days 1 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
        key + " -out " + cert + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    test::LocalHttpServer tls(cert, key);
    tls.reply("/version/versioncheck.xml", test::okReply("published"));
    CurlHttpClient http{2s, 5s};
    EXPECT_EQ(http.get(tls.address() + "/version/versioncheck.xml"), std::nullopt);
    // The TLS server itself answers a client that skips the check.
    const std::string insecure =
        "/usr/bin/curl -sk " + tls.address() + "/version/versioncheck.xml >/dev/null";
    // Success here rules out a server that failed to start as the reason for the refusal above.
    EXPECT_EQ(std::system(insecure.c_str()), 0);
}

}  // namespace
}  // namespace corvane
