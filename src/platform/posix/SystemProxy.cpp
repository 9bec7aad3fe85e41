/*
 * Picks the proxy for a URL from the environment variables for its scheme, unless the no_proxy
 * list exempts the host. An empty result means a direct connection, which is also what schemes
 * other than http and https get.
 */
#include "SystemProxy.h"

#include "ProxyRules.h"
#include "Utf8.h"

#include <cstdlib>

namespace platform {
namespace {

// The lower-case name wins. A variable set to nothing counts as unset, so the upper-case one is
// then tried.
std::u16string Variable(const char* lower, const char* upper) {
    for (const char* name : {lower, upper})
        if (const char* value = std::getenv(name); value && *value)
            return FromUtf8(value);
    return {};
}

} // namespace

std::u16string SystemProxyFor(std::u16string_view url) {
    const UrlTarget target = TargetOf(url);
    // ftp_proxy and all_proxy are never followed: FTP is direct unless a
    // deployment tunnels it.
    const std::u16string proxy = target.scheme == u"https"  ? Variable("https_proxy", "HTTPS_PROXY")
                                 : target.scheme == u"http" ? Variable("http_proxy", "HTTP_PROXY")
                                                            : std::u16string();
    if (proxy.empty() || ProxyBypassed(target.host, Variable("no_proxy", "NO_PROXY")))
        return {};
    return ProxyFromList(proxy, target.scheme);
}

} // namespace platform
