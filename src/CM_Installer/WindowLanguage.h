#pragma once

#include <QString>

// The window's language, from the deployment's `Language` setting: "ko"
// shows the window's own Korean texts, "en" the English translation, and
// "system" English unless the system's first language is Korean. Qt's own
// dialog buttons follow. Files written to disk never change with it.
// Replaces the translators an earlier call installed; needs an application.
void UseWindowLanguage(const QString& setting);

// Whether the window shows English.
bool WindowShowsEnglish();
