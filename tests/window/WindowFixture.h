#pragma once

#include "ScriptedPrompts.h"
#include "TCMInstaller.h"
#include "TempWorkspace.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

// A fresh window with scripted prompts, process-wide settings back at their
// start values, and every user folder inside a temporary workspace.
class WindowTest : public ::testing::Test {
protected:
    WindowTest();
    ~WindowTest() override;

    // Lines of Log.txt in the current directory, newest first, stamps removed.
    QStringList LogMessages() const;

    TempWorkspace workspace;
    ScriptedPrompts* prompts = nullptr;
    std::unique_ptr<TCMInstaller> window;
};
