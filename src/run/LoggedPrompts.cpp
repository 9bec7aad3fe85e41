/*
 * Wraps another Prompts: a text reaches the inner object through ShownRedacted and goes to the run
 * log under the subject "dialog". Messages are logged before they are shown, questions afterwards,
 * because the answer is part of the log line. Failures take the way through LogFailure, which may
 * add the log's path.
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
    // Reached just for a value outside the enum. With no default case, a compiler can warn when a
    // new answer is not handled above.
    return {};
}

} // namespace

void LoggedPrompts::LogFailure(const QString& outcome, const QString& text) const {
    // An empty path, from the option being off or from RunLogPath itself, leaves the text
    // unchanged.
    const QString path = namesLogPath_ ? RunLogPath() : QString();
    RunLogStep(Dialog, outcome,
               path.isEmpty() ? text : text + QStringLiteral("\nRun log: ") + path);
}

void LoggedPrompts::Information(const QString& text) {
    RunLogStep(Dialog, QStringLiteral("information"), text);
    inner_.Information(ShownRedacted(text));
}

void LoggedPrompts::Failure(const QString& text) {
    LogFailure(QStringLiteral("information"), text);
    inner_.Information(ShownRedacted(text));
}

PromptAnswer LoggedPrompts::Confirm(const QString& text) {
    const PromptAnswer answer = inner_.Confirm(ShownRedacted(text));
    RunLogStep(Dialog, QStringLiteral("confirm: ") + AnswerText(answer), text);
    return answer;
}

PromptAnswer LoggedPrompts::InformationYesNo(const QString& text) {
    const PromptAnswer answer = inner_.InformationYesNo(ShownRedacted(text));
    // The installer asks yes or no only after something failed.
    LogFailure(QStringLiteral("question: ") + AnswerText(answer), text);
    return answer;
}

void LoggedPrompts::Plain(const QString& text) {
    // Plain boxes carry the login request's failure.
    LogFailure(QStringLiteral("message"), text);
    inner_.Plain(ShownRedacted(text));
}

void LoggedPrompts::Error(const QString& text) {
    LogFailure(QStringLiteral("error"), text);
    inner_.Error(ShownRedacted(text));
}

void LoggedPrompts::ShowError(const QString& text) {
    // The log says "error" although the box below is an information box.
    LogFailure(QStringLiteral("error"), text);
    inner_.Information(ShownRedacted(text));
}
