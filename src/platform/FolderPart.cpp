/*
 * Scans back to the last separator and keeps it: "/a/b.txt" gives "/a/", while "b.txt" gives an
 * empty text.
 */
#include "ShellLink.h"

namespace platform {

std::u16string FolderPart(std::u16string_view fileName) {
    const auto isSeparator = [](char16_t c) {
#ifdef _WIN32
        return c == u'\\' || c == u'/' || c == u':';
#else
        return c == u'/';
#endif
    };
    std::size_t end = fileName.size();
    while (end > 0 && !isSeparator(fileName[end - 1]))
        --end;
    return std::u16string(fileName.substr(0, end));
}

} // namespace platform
