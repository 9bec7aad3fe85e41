#pragma once

#include <QString>

enum class PromptAnswer { Yes, No, Closed };

// Every modal question and message of the installer goes through here, so
// that tests can script the answers and read the texts.
class Prompts {
public:
    virtual ~Prompts() = default;

    // Information box with OK.
    virtual void Information(const QString& text) = 0;
    // Information box with OK that reports a failure: the run log keeps it
    // as one. The box itself is the same.
    virtual void Failure(const QString& text) { Information(text); }
    // Confirmation box with Yes and No.
    virtual PromptAnswer Confirm(const QString& text) = 0;
    // Information box with Yes and No (the retry question).
    virtual PromptAnswer InformationYesNo(const QString& text) = 0;
    // Plain box without icon or title, OK only.
    virtual void Plain(const QString& text) = 0;
    // The application's error box for an error that ended a handler.
    virtual void Error(const QString& text) = 0;
};
