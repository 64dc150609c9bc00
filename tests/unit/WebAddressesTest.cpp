// Which site and master-list addresses the environment may set, and what is used instead.
#include "common/WebAddresses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "common/BuildConfig.h"
#include "process/ServerConfig.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct AddressCase {
    const char* name;
    std::string address;
    std::optional<std::string> accepted;
};

void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.name;
}

class WebAddressTable : public ::testing::TestWithParam<AddressCase> {};

TEST_P(WebAddressTable, AcceptsOnlyHttpOrHttpsHostPortAndPath) {
    EXPECT_EQ(acceptedWebAddress(GetParam().address), GetParam().accepted);
}

const std::optional<std::string> refused;

INSTANTIATE_TEST_SUITE_P(
    Addresses, WebAddressTable,
    ::testing::Values(
        AddressCase{"https", "https://www.corvane.org", "https://www.corvane.org"},
        AddressCase{"httpPort", "http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        AddressCase{"upperCaseScheme", "HTTPS://Example.COM", "HTTPS://Example.COM"},
        AddressCase{"trailingSlashes", "http://site.test//", "http://site.test"},
        AddressCase{"path", "https://h.example/moh/corvane/", "https://h.example/moh/corvane"},
        AddressCase{"pathEscapes", "https://h.example/a%20b/~x-y_z.1",
                    "https://h.example/a%20b/~x-y_z.1"},
        AddressCase{"ipv6", "http://[::1]:8080/x", "http://[::1]:8080/x"},
        AddressCase{"highestPort", "http://h:65535", "http://h:65535"},
        AddressCase{"empty", "", refused}, AddressCase{"noScheme", "www.corvane.org", refused},
        AddressCase{"ftp", "ftp://files.example", refused},
        AddressCase{"file", "file:///etc/passwd", refused},
        AddressCase{"javascript", "javascript:alert(1)", refused},
        AddressCase{"oneSlash", "http:/host", refused},
        AddressCase{"schemeInside", "xhttp://host", refused},
        AddressCase{"noHost", "https://", refused}, AddressCase{"onlyPort", "https://:80", refused},
        AddressCase{"user", "https://admin@host.example", refused},
        AddressCase{"userAndPassword", "https://a:secret@host.example/", refused},
        AddressCase{"lineFeed", "https://host.example\nseta rconPassword x", refused},
        AddressCase{"carriageReturn", "https://host.example\r", refused},
        AddressCase{"lineFeedInPath", "https://host.example/a\nb", refused},
        AddressCase{"space", "https://host example", refused},
        AddressCase{"leadingSpace", " https://host.example", refused},
        AddressCase{"trailingSpace", "https://host.example ", refused},
        AddressCase{"tab", "https://host.example/\t", refused},
        AddressCase{"quote", "https://host.example/\"", refused},
        AddressCase{"semicolon", "https://host;quit", refused},
        AddressCase{"backslash", "https://host.example\\evil", refused},
        AddressCase{"nonAscii", "https://h\xc3\xb6st.example", refused},
        AddressCase{"query", "https://host.example/?a=1", refused},
        AddressCase{"fragment", "https://host.example#top", refused},
        AddressCase{"portZero", "https://host.example:0", refused},
        AddressCase{"portTooHigh", "https://host.example:65536", refused},
        AddressCase{"portWord", "https://host.example:http", refused},
        AddressCase{"emptyPort", "https://host.example:", refused},
        AddressCase{"emptyLabel", "https://host..example", refused},
        AddressCase{"trailingDot", "https://host.example.", refused},
        AddressCase{"leadingHyphen", "https://-host.example", refused},
        AddressCase{"openBracket", "http://[::1", refused},
        AddressCase{"badPercent", "https://host.example/%zz", refused},
        AddressCase{"shortPercent", "https://host.example/%2", refused}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WebAddresses, ARefusedVariableGivesTheBuiltInAddressAndIsNamed) {
    test::ScopedEnv site{siteAddressVariable, "https://evil.example\nseta rconPassword \"\""};
    test::ScopedEnv list{masterListAddressVariable, "http://127.0.0.1:9/list/"};
    EXPECT_EQ(siteAddress(), build::siteAddress);
    EXPECT_EQ(masterListAddress(), "http://127.0.0.1:9/list");
    EXPECT_THAT(refusedWebAddressVariables(), ElementsAre("CORVANE_SITE_ADDRESS"));
    EXPECT_EQ(refusedWebAddressLogLine("CORVANE_SITE_ADDRESS"),
              "CORVANE_SITE_ADDRESS is not an http or https address of a host (with an optional "
              "port and path); " +
                  std::string(build::siteAddress) + " is used instead.");
    // Nothing of the refused value reaches the configuration file.
    EXPECT_EQ(serverConfigInputs(Controls()).siteHost, hostOf(build::siteAddress));
}

TEST(WebAddresses, UnsetOrEmptyVariablesAreNotRefused) {
    test::ScopedEnv site{siteAddressVariable, ""};
    test::ScopedEnv list{masterListAddressVariable, ""};
    EXPECT_THAT(refusedWebAddressVariables(), IsEmpty());
    EXPECT_EQ(siteAddress(), build::siteAddress);
    EXPECT_EQ(masterListAddress(), build::masterListAddress);
}

}  // namespace
}  // namespace corvane
