#pragma once

#include "Prompts.h"
#include "ShownText.h"

// Prompts that show their texts in the window's language. It stands inside
// the logging prompts, so the run log keeps the Korean texts.
class TranslatedPrompts final : public Prompts {
public:
    explicit TranslatedPrompts(Prompts& shown) : shown_(shown) {}

    void Information(const QString& text) override { shown_.Information(ShownText(text)); }
    void Failure(const QString& text) override { shown_.Failure(ShownText(text)); }
    PromptAnswer Confirm(const QString& text) override { return shown_.Confirm(ShownText(text)); }
    PromptAnswer InformationYesNo(const QString& text) override {
        return shown_.InformationYesNo(ShownText(text));
    }
    void Plain(const QString& text) override { shown_.Plain(ShownText(text)); }
    void Error(const QString& text) override { shown_.Error(ShownText(text)); }

private:
    Prompts& shown_;
};
