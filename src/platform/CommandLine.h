#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The words a Windows program sees in its parameter text: blanks separate
// words, double quotes group blanks into a word and are removed, a backslash
// escapes a quote only when it precedes one. Text without quotes splits on
// blanks alone.
std::vector<std::u16string> SplitCommandLine(std::u16string_view text);

} // namespace platform
