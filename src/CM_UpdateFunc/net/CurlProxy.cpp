/*
 * Puts proxy options on a handle before a transfer and judges the proxy's part in it afterwards.
 * ProxyFailure and ProxyRefused both go by ProxyAnswer, which reads the codes of the handle's last
 * transfer, so they have to be asked before the handle is used again.
 */
#include "CurlProxy.h"

namespace {

long ProxyAnswer(CURL* handle, const ProxyRoute& route) {
    long connect = 0, response = 0;
    curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connect);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response);
    // The answer to CONNECT goes first: after a 200 here, a 401 from behind the tunnel is not
    // taken for the proxy's.
    if (connect)
        return connect;
    // A proxy's refusal of a plain request (no tunnel) is the response
    // itself; some proxies refuse wrong credentials with 401. The login
    // page never asks for credentials of its own.
    if (response == 407 || (response == 401 && !route.user.isEmpty()))
        return response;
    return 0;
}

} // namespace

CURLcode UseProxyRoute(CURL* handle, const ProxyRoute& route, bool tunnel) {
    CURLcode rc = CURLE_OK;
    // Once an option is refused the later ones are left out, so rc keeps the first error. libcurl
    // copies strings, so temporaries may be passed.
    const auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK)
            rc = curl_easy_setopt(handle, option, value);
    };
    // Also undoes a proxy or tunnel that an earlier route left on the handle.
    if (route.direct()) {
        set(CURLOPT_PROXY, "");
        set(CURLOPT_NOPROXY, "*");
        set(CURLOPT_HTTPPROXYTUNNEL, 0L);
        return rc;
    }
    set(CURLOPT_PROXY, route.proxy.toUtf8().constData());
    set(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    // The route is chosen already; no_proxy of the environment has no say.
    set(CURLOPT_NOPROXY, "");
    set(CURLOPT_HTTPPROXYTUNNEL, tunnel ? 1L : 0L);
    if (!route.user.isEmpty()) {
        set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
        set(CURLOPT_PROXYUSERNAME, route.user.toUtf8().constData());
        set(CURLOPT_PROXYPASSWORD, route.password.toUtf8().constData());
    } else {
#ifdef _WIN32
        // The logged-on user's own credentials, through SSPI.
        set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM));
        set(CURLOPT_PROXYUSERPWD, ":");
#else
        set(CURLOPT_PROXYUSERPWD, static_cast<const char*>(nullptr));
#endif
    }
    return rc;
}

QString ProxyFailure(CURL* handle, CURLcode rc, const ProxyRoute& route, const QString& target) {
    if (route.direct())
        return {};
    const QString proxy = route.where();
    if (rc == CURLE_COULDNT_RESOLVE_PROXY)
        return QStringLiteral("cannot find the address of the proxy %1").arg(proxy);
    const long answer = ProxyAnswer(handle, route);
    // Tested before the general refusal below, which would cover these codes too and lose the
    // advice about ProxyUser.
    if (answer == 407 || answer == 401)
        return route.user.isEmpty()
                   ? QStringLiteral("the proxy %1 asks for a user name and password (407 Proxy "
                                    "Authentication Required); set ProxyUser")
                         .arg(proxy)
                   : QStringLiteral("the proxy %1 refused the user name and password of "
                                    "ProxyUser (%2)")
                         .arg(proxy)
                         .arg(answer == 407 ? QStringLiteral("407 Proxy Authentication Required")
                                            : QString::number(answer));
    // A 403 to CONNECT ends here; a 200 passes, as the tunnel stood and the failure lies beyond
    // it.
    if (answer >= 300)
        return QStringLiteral("the proxy %1 refused the connection to %2 (%3)")
            .arg(proxy, target)
            .arg(answer);
    if (rc == CURLE_COULDNT_CONNECT)
        return QStringLiteral("the proxy %1 cannot be reached").arg(proxy);
    return {};
}

bool ProxyRefused(CURL* handle, const ProxyRoute& route) {
    const long answer = ProxyAnswer(handle, route);
    // 403 and 407 are final; 502, or no answer (0), is not.
    return answer >= 300 && answer < 500;
}
