#pragma once

#include "Prompts.h"

#include <memory>

// Passes every question and message on, and writes what the user was shown
// and answered into the run log.
class LoggedPrompts : public Prompts {
public:
    explicit LoggedPrompts(Prompts& inner) : inner_(inner) {}

    void Information(const QString& text) override;
    PromptAnswer Confirm(const QString& text) override;
    PromptAnswer InformationYesNo(const QString& text) override;
    void Plain(const QString& text) override;
    void Error(const QString& text) override;

private:
    Prompts& inner_;
};
