/*
 * Decorates another Prompts object so that each dialog also leaves a line in the run log. Messages
 * are logged before they are shown, so the entry exists even while the box is still open.
 * Questions are logged afterwards, because the entry includes the answer, which is then returned
 * unchanged.
 */
#include "LoggedPrompts.h"

#include "RunLog.h"

namespace {

const QString Dialog = QStringLiteral("dialog");

QString AnswerText(PromptAnswer answer) {
    switch (answer) {
    case PromptAnswer::Yes:
        return QStringLiteral("yes");
    case PromptAnswer::No:
        return QStringLiteral("no");
    case PromptAnswer::Closed:
        return QStringLiteral("closed");
    }
    // A value that matches no case is logged with an empty answer.
    return {};
}

} // namespace

void LoggedPrompts::Information(const QString& text) {
    RunLogStep(Dialog, QStringLiteral("information"), text);
    inner_.Information(text);
}

PromptAnswer LoggedPrompts::Confirm(const QString& text) {
    const PromptAnswer answer = inner_.Confirm(text);
    RunLogStep(Dialog, QStringLiteral("confirm: ") + AnswerText(answer), text);
    return answer;
}

PromptAnswer LoggedPrompts::InformationYesNo(const QString& text) {
    const PromptAnswer answer = inner_.InformationYesNo(text);
    RunLogStep(Dialog, QStringLiteral("question: ") + AnswerText(answer), text);
    return answer;
}

void LoggedPrompts::Plain(const QString& text) {
    RunLogStep(Dialog, QStringLiteral("message"), text);
    inner_.Plain(text);
}

void LoggedPrompts::Error(const QString& text) {
    RunLogStep(Dialog, QStringLiteral("error"), text);
    inner_.Error(text);
}
