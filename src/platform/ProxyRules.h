#pragma once

#include <string>
#include <string_view>

// How proxy settings are written, the same on every platform: the pieces
// of a URL a proxy is chosen by, lists of proxies and of exceptions.
namespace platform {

struct UrlTarget {
    std::u16string scheme; // lower case: "http", "https"
    std::u16string host;   // without brackets
};
UrlTarget TargetOf(std::u16string_view url);

// Whether `host` is in an exception list (no_proxy, or Windows' bypass
// list): entries separated by commas, semicolons or blanks; "*" matches
// every host, "<local>" every name without a dot, "*" inside an entry any
// text, and an entry "example.com" or ".example.com" that host and every
// name below it. Letter case does not count; a port in an entry is ignored.
bool ProxyBypassed(std::u16string_view host, std::u16string_view exceptions);

// The proxy for `scheme` from a list "http=host:port;https=host:port", or
// "host:port" for every scheme (the first of several), as
// "http://host:port"; empty when none applies.
std::u16string ProxyFromList(std::u16string_view list, std::u16string_view scheme);

} // namespace platform
