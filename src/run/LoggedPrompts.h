#pragma once

#include "Prompts.h"

// Passes every question and message on, and writes what the user was shown
// and answered into the run log. Every text is shown without the run's
// secrets (a server's reply may echo the FTP password).
class LoggedPrompts : public Prompts {
public:
    // With namesLogPath, a failure dialog's line in the log ends with the
    // log's own path, so a log handed to support says where the rest of it
    // lives; the dialog itself keeps its text.
    explicit LoggedPrompts(Prompts& inner, bool namesLogPath = false)
        : inner_(inner), namesLogPath_(namesLogPath) {}

    void Information(const QString& text) override;
    void Failure(const QString& text) override;
    PromptAnswer Confirm(const QString& text) override;
    PromptAnswer InformationYesNo(const QString& text) override;
    void Plain(const QString& text) override;
    void Error(const QString& text) override;

    // A service's failure, shown as an information box.
    void ShowError(const QString& text);

private:
    void LogFailure(const QString& outcome, const QString& text) const;

    Prompts& inner_;
    bool namesLogPath_;
};
