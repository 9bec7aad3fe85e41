#pragma once

#include "Prompts.h"

class QWidget;

// Prompts shown as modal message boxes over the main window.
class MessageBoxPrompts final : public Prompts {
public:
    explicit MessageBoxPrompts(QWidget* parent) : parent_(parent) {}

    void Information(const QString& text) override;
    PromptAnswer Confirm(const QString& text) override;
    PromptAnswer InformationYesNo(const QString& text) override;
    void Plain(const QString& text) override;
    void Error(const QString& text) override;

private:
    QWidget* parent_;
};
