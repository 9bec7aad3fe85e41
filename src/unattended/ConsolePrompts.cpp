#include "ConsolePrompts.h"

#include <cstdio>

namespace {

void Say(const QString& text, const char* answer = nullptr) {
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    line.replace(u'\r', u'\n');
    std::fprintf(stderr, "%s%s%s\n", line.toUtf8().constData(), answer ? " -> " : "",
                 answer ? answer : "");
    std::fflush(stderr);
}

} // namespace

void ConsolePrompts::Information(const QString& text) {
    Say(text);
}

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
