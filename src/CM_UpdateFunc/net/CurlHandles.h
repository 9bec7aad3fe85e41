#pragma once

#include "InstallerError.h"

#include <curl/curl.h>
#include <memory>

// libcurl's handles, released on every path, and made only once the library
// is initialised (the first use initialises it for the life of the process).

struct CurlEasyCleanup {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlEasyCleanup>;

struct CurlMultiCleanup {
    void operator()(CURLM* multi) const noexcept { curl_multi_cleanup(multi); }
};
using CurlMulti = std::unique_ptr<CURLM, CurlMultiCleanup>;

struct CurlShareCleanup {
    void operator()(CURLSH* share) const noexcept { curl_share_cleanup(share); }
};
using CurlShare = std::unique_ptr<CURLSH, CurlShareCleanup>;

struct CurlListCleanup {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListCleanup>;

inline bool CurlReady() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// Throws InstallerError(failureMessage) when libcurl cannot make one.
inline CurlHandle NewCurlHandle(const QString& failureMessage) {
    CURL* handle = CurlReady() ? curl_easy_init() : nullptr;
    if (!handle)
        throw InstallerError(failureMessage);
    return CurlHandle(handle);
}

inline CurlMulti NewCurlMulti(const QString& failureMessage) {
    CURLM* multi = CurlReady() ? curl_multi_init() : nullptr;
    if (!multi)
        throw InstallerError(failureMessage);
    return CurlMulti(multi);
}

// A cookie store that outlives the easy handles that use it.
inline CurlShare NewCurlCookieShare(const QString& failureMessage) {
    CURLSH* share = CurlReady() ? curl_share_init() : nullptr;
    if (!share || curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK) {
        if (share)
            curl_share_cleanup(share);
        throw InstallerError(failureMessage);
    }
    return CurlShare(share);
}
