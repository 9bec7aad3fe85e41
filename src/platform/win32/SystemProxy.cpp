/*
 * Finds the proxy that the current user's Windows settings prescribe for a URL; an empty result
 * means connecting directly. A configuration script, named or detected, is asked first, and the
 * fixed proxy with its bypass list is used only if no script gave an answer. Strings from WinHTTP
 * belong to the caller, so each is put into an owner as soon as it arrives.
 */
#include "SystemProxy.h"

#include "ProxyRules.h"
#include "WideText.h"

#include <memory>
#include <optional>
#include <windows.h>
#include <winhttp.h>

namespace platform {
namespace {

using win32::FromWide;
using win32::Wide;

// WinHTTP allocates these strings with the global allocator, so they must be freed with GlobalFree
// and not delete.
struct GlobalText {
    void operator()(wchar_t* text) const noexcept { ::GlobalFree(text); }
};
using OwnedText = std::unique_ptr<wchar_t, GlobalText>;

struct InternetClose {
    void operator()(void* handle) const noexcept { ::WinHttpCloseHandle(handle); }
};
using Session = std::unique_ptr<void, InternetClose>;

std::u16string Text(const OwnedText& text) {
    return text ? FromWide(text.get()) : std::u16string();
}

// The PAC script's (or the detected script's) answer for the URL; nullopt
// when there is no script or it could not be had. A script that says
// DIRECT gives an empty proxy.
std::optional<std::u16string> ScriptProxy(std::u16string_view url, bool detect,
                                          const std::u16string& scriptUrl) {
    const Session session(::WinHttpOpen(L"Belmora installer", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                        WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session)
        return std::nullopt;
    // A script server that does not answer must not hold the login for long.
    ::WinHttpSetTimeouts(session.get(), 5000, 5000, 5000, 5000);
    WINHTTP_AUTOPROXY_OPTIONS options{};
    // The options keep a bare pointer into this string, so it has to live until the call below is
    // done.
    const std::wstring script = Wide(scriptUrl);
    // A named script wins over detection when both are set.
    if (!scriptUrl.empty()) {
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = script.c_str();
    } else if (detect) {
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    } else {
        return std::nullopt;
    }
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    const std::wstring target = Wide(url);
    if (!::WinHttpGetProxyForUrl(session.get(), target.c_str(), &options, &info))
        return std::nullopt;
    // The bypass text is not used here, but it still has to be owned to be freed.
    const OwnedText proxy(info.lpszProxy), bypass(info.lpszProxyBypass);
    // An empty string, not nullopt: the script did answer, and the caller must not fall back to
    // the fixed proxy.
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || !proxy)
        return std::u16string();
    return ProxyFromList(Text(proxy), TargetOf(url).scheme);
}

} // namespace

std::u16string SystemProxyFor(std::u16string_view url) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!::WinHttpGetIEProxyConfigForCurrentUser(&config))
        return {};
    const OwnedText autoConfig(config.lpszAutoConfigUrl), proxy(config.lpszProxy),
        bypass(config.lpszProxyBypass);
    // The test is on the optional, not on its text, so an empty answer from the script is returned
    // as it is. Only nullopt goes on to the fixed proxy below.
    if (config.fAutoDetect || autoConfig)
        if (const auto chosen = ScriptProxy(url, config.fAutoDetect, Text(autoConfig)))
            return *chosen;
    const UrlTarget target = TargetOf(url);
    // The bypass list applies to the fixed proxy alone; a script has already decided for the URL
    // itself.
    if (!proxy || ProxyBypassed(target.host, Text(bypass)))
        return {};
    return ProxyFromList(Text(proxy), target.scheme);
}

} // namespace platform
