#include "DriveRoot.h"

namespace platform {

std::u16string WindowsDriveRoot(std::u16string_view path) {
    const auto isSeparator = [](char16_t c) { return c == u'\\' || c == u'/'; };
    std::size_t length = 0;
    if (path.size() >= 2 && path[1] == u':') {
        length = 2;
    } else if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        // Server and share: up to the separator that ends the share's name.
        std::size_t separators = 0;
        length = 2;
        while (length < path.size() && !(isSeparator(path[length]) && ++separators == 2))
            ++length;
    }
    return std::u16string(path.substr(0, length)) + u'\\';
}

} // namespace platform
