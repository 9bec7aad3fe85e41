#pragma once

#include "Prompts.h"

// The window's dialogs as lines on standard error; nothing waits for input.
// The confirmation is answered by --yes, the retry question with No.
class ConsolePrompts : public Prompts {
public:
    explicit ConsolePrompts(bool confirm) : confirm_(confirm) {}

    void Information(const QString& text) override;
    PromptAnswer Confirm(const QString& text) override;
    PromptAnswer InformationYesNo(const QString& text) override;
    void Plain(const QString& text) override;
    void Error(const QString& text) override;

private:
    bool confirm_;
};
