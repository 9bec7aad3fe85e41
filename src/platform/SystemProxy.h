#pragma once

#include <string>
#include <string_view>

namespace platform {

// The proxy the user's own settings name for `url` (http or https), as
// "http://host:port"; empty for a direct connection. Linux: the
// https_proxy or http_proxy variable (either case) unless no_proxy names
// the host; Windows: the user's Internet settings through WinHTTP, the
// automatic configuration (PAC script or detection) first, then the manual
// proxy and its exceptions. Never throws; a configuration that cannot be
// read or evaluated counts as none.
std::u16string SystemProxyFor(std::u16string_view url);

} // namespace platform
