/*
 * Checks which proxy the system's settings give for a URL. ScopedUserProxy writes a UserProxy
 * where the platform looks for it, in the registry on Windows and in environment variables
 * elsewhere, and SystemProxyFor is then asked while those settings are in force. An empty answer
 * means a direct connection. The last test takes the list rules, ProxyBypassed and ProxyFromList,
 * on their own, with no settings involved.
 */
#include "SystemProxy.h"

#include "PlatformTestSupport.h"
#include "ProxyRules.h"

#include <gtest/gtest.h>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

using platform::ProxyBypassed;
using platform::ProxyFromList;
using platform::SystemProxyFor;

namespace {

// The user's own proxy settings, written where the platform keeps them:
// the environment here, the Internet settings of the current user (the
// value WinHTTP reads) on Windows. Put back as they were afterwards.
struct UserProxy {
    std::u16string http, https, exceptions;
};

#ifdef _WIN32
constexpr wchar_t ConnectionsKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// Appends the length as a four-byte DWORD and then the text without a terminator: abc gives 03 00
// 00 00 61 62 63, and an empty text just four zero bytes.
void AppendText(std::string& blob, const std::string& text) {
    const auto size = static_cast<DWORD>(text.size());
    blob.append(reinterpret_cast<const char*>(&size), sizeof size);
    blob += text;
}

std::string Narrow(const std::u16string& text) {
    // Each code unit is cut down to one char, so a text beyond ASCII would be garbled without an
    // error.
    return std::string(text.begin(), text.end()); // the tests' texts are ASCII
}

class ScopedUserProxy {
public:
    explicit ScopedUserProxy(const UserProxy& proxy) {
        // Version, a counter, the flags (direct, plus a manual proxy), then
        // the proxy list, the exceptions and no script address.
        std::string blob;
        // Only http decides the flags: a case with https alone would be written as direct.
        const DWORD header[] = {0x46, 1, proxy.http.empty() ? 1u : 3u};
        blob.append(reinterpret_cast<const char*>(header), sizeof header);
        std::u16string list;
        if (!proxy.http.empty())
            list = proxy.http == proxy.https ? proxy.http
                                             : u"http=" + proxy.http + u";https=" + proxy.https;
        AppendText(blob, Narrow(list));
        AppendText(blob, Narrow(proxy.exceptions));
        AppendText(blob, {});
        blob.append(32, '\0');
        HKEY key = nullptr;
        ::RegCreateKeyExW(HKEY_CURRENT_USER, ConnectionsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &key, nullptr);
        ::RegSetValueExW(key, L"DefaultConnectionSettings", 0, REG_BINARY,
                         reinterpret_cast<const BYTE*>(blob.data()),
                         static_cast<DWORD>(blob.size()));
        ::RegCloseKey(key);
    }
    ~ScopedUserProxy() {
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, ConnectionsKey, L"DefaultConnectionSettings");
    }

    // The constructor writes to the current user's real settings, so the cases run only where
    // registry tests are allowed.
    static bool Allowed() { return RegistryTestsAllowed(); }
};
#else
class ScopedUserProxy {
public:
    explicit ScopedUserProxy(const UserProxy& proxy)
        : http_(u"http_proxy", Value(proxy.http)), https_(u"https_proxy", Value(proxy.https)),
          exceptions_(u"no_proxy", Value(proxy.exceptions)), upperHttp_(u"HTTP_PROXY", {}),
          upperHttps_(u"HTTPS_PROXY", {}), upperExceptions_(u"NO_PROXY", {}),
          ftp_(u"ftp_proxy", u"http://127.0.0.1:9"), all_(u"all_proxy", u"http://127.0.0.1:9") {}

    static bool Allowed() { return true; }

private:
    // An empty field becomes no value at all, which is not the same as a variable set to an empty
    // string.
    static std::optional<std::u16string> Value(const std::u16string& text) {
        if (text.empty())
            return std::nullopt;
        return text;
    }
    ScopedVariable http_, https_, exceptions_, upperHttp_, upperHttps_, upperExceptions_, ftp_,
        all_;
};
#endif

struct Lookup {
    const char* name;
    UserProxy settings;
    std::u16string url;
    std::u16string expected;
};

void PrintTo(const Lookup& lookup, std::ostream* out) {
    *out << lookup.name;
}

class SystemProxy : public testing::TestWithParam<Lookup> {};

TEST_P(SystemProxy, TheUsersSettingsChooseTheProxyForTheUrl) {
    if (!ScopedUserProxy::Allowed())
        GTEST_SKIP() << "the user's settings are not a throw-away registry here";
    const Lookup& c = GetParam();
    // Needs a name: a temporary would be destroyed at the end of this line, before the lookup
    // below.
    const ScopedUserProxy settings(c.settings);
    EXPECT_EQ(TextOf(PathOf(SystemProxyFor(c.url))), TextOf(PathOf(c.expected)));
}

// Each exception has its own case: localhost matches LOCALHOST:8080 whatever the case and port,
// .inside.test matches srv.inside.test below it, and <local> matches intranet because that name
// has no dot.
const UserProxy OneProxy{u"http://127.0.0.1:3128", u"http://127.0.0.1:3128",
                         u"localhost,.inside.test,<local>"};
// The two differ only in the port, so an https URL that was given the http proxy shows as 3128
// instead of 3129.
const UserProxy TwoProxies{u"http://127.0.0.1:3128", u"http://127.0.0.1:3129", {}};

INSTANTIATE_TEST_SUITE_P(
    Cases, SystemProxy,
    testing::Values(Lookup{"NothingSetIsDirect", {}, u"http://www.example.test/page", {}},
                    Lookup{"AProxyForHttp", OneProxy, u"http://www.example.test/page",
                           u"http://127.0.0.1:3128"},
                    Lookup{"AProxyForHttps", OneProxy, u"https://www.example.test:8443/",
                           u"http://127.0.0.1:3128"},
                    Lookup{"AHostBelowAnException", OneProxy, u"http://srv.inside.test/", {}},
                    Lookup{"AnExceptionByName", OneProxy, u"http://LOCALHOST:8080/", {}},
                    Lookup{"ANameWithoutADot", OneProxy, u"http://intranet/x", {}},
                    Lookup{"EachSchemeItsOwn", TwoProxies, u"https://www.example.test/",
                           u"http://127.0.0.1:3129"}),
    [](const auto& info) { return std::string(info.param.name); });

// How the lists are read is the same on every platform.
TEST(ProxyRules, ExceptionListsAndProxyLists) {
    EXPECT_TRUE(ProxyBypassed(u"a.b.example.com", u"example.com"));
    // The blank and the dot in front of an exception do not count, so the domain itself is covered
    // too.
    EXPECT_TRUE(ProxyBypassed(u"example.com", u" .example.com"));
    // A suffix must begin at a dot; comparing the endings alone would let badexample.com through.
    EXPECT_FALSE(ProxyBypassed(u"badexample.com", u"example.com"));
    // Semicolons separate entries, and a later entry can match when the first does not.
    EXPECT_TRUE(ProxyBypassed(u"10.1.2.3", u"192.168.*;10.*"));
    EXPECT_TRUE(ProxyBypassed(u"anything", u"*"));
    // A port in an exception does not narrow it.
    EXPECT_TRUE(ProxyBypassed(u"host.test", u"host.test:8080"));
    EXPECT_FALSE(ProxyBypassed(u"a.test", u"<local>"));
    EXPECT_FALSE(ProxyBypassed(u"a.test", u""));
    EXPECT_EQ(ProxyFromList(u"proxy:80", u"https"), u"http://proxy:80");
    EXPECT_EQ(ProxyFromList(u"http=a:1;https=b:2", u"https"), u"http://b:2");
    // An entry for another scheme is not borrowed; the answer is empty, which means direct.
    EXPECT_EQ(ProxyFromList(u"ftp=a:1", u"http"), u"");
    EXPECT_EQ(ProxyFromList(u"http://a:1/", u"http"), u"http://a:1");
}

} // namespace
