#pragma once

#include <QString>
#include <algorithm>

// True when text holds nothing but spaces and control characters (up to
// U+0020): the blank test of both the login fields and the scrambler.
inline bool IsBlankText(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0x20; });
}
