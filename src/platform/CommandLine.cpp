/*
 * Splits parameter text in one pass, building a word character by character while inWord and
 * quoted carry the state between them.
 */
#include "CommandLine.h"

namespace platform {

std::vector<std::u16string> SplitCommandLine(std::u16string_view text) {
    std::vector<std::u16string> words;
    std::u16string word;
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if ((c == u' ' || c == u'\t') && !quoted) {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
            continue;
        }
        // Set by a quote too, so a bare pair of quotes gives an empty word rather than none.
        inWord = true;
        if (c == u'\\') {
            std::size_t run = 0;
            while (i < text.size() && text[i] == u'\\') {
                ++run;
                ++i;
            }
            if (i < text.size() && text[i] == u'"') {
                // Before a quote, backslashes halve: three give one backslash and a literal quote,
                // two give one backslash and a quote that opens or closes a quoted part.
                word.append(run / 2, u'\\');
                if (run % 2 == 1)
                    word += u'"';
                else
                    quoted = !quoted;
            } else {
                word.append(run, u'\\');
                // The run stopped one past its last backslash; stepping back lets the loop's ++i
                // land on that character.
                --i;
            }
        } else if (c == u'"') {
            // Two quotes inside a quoted part stand for one quote.
            if (quoted && i + 1 < text.size() && text[i + 1] == u'"') {
                word += u'"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else {
            word += c;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

} // namespace platform
