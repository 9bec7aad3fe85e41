/*
 * Prints each dialog's text through PrintMessage and answers questions at once, with the answer
 * shown after the text.
 */
#include "ConsolePrompts.h"

#include "ConsoleText.h"

namespace {

void Say(const QString& text, const char* answer = nullptr) {
    PrintMessage(text, answer);
}

} // namespace

void ConsolePrompts::Information(const QString& text) {
    Say(text);
}

// Closed is never returned here; the answer is the flag given to the constructor.
PromptAnswer ConsolePrompts::Confirm(const QString& text) {
    Say(text, confirm_ ? "yes" : "no");
    return confirm_ ? PromptAnswer::Yes : PromptAnswer::No;
}

PromptAnswer ConsolePrompts::InformationYesNo(const QString& text) {
    Say(text, "no");
    return PromptAnswer::No;
}

void ConsolePrompts::Plain(const QString& text) {
    Say(text);
}

void ConsolePrompts::Error(const QString& text) {
    Say(text);
}
