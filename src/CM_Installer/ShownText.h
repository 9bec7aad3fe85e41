#pragma once

#include <QString>

// A text of the run (a dialog's, a phase's) as the window shows it: in the
// window's language, line by line, each line a known message or a known
// message with its values (an ID, a file, a server's reason) put back in.
// Lines it does not know stay as they are. The run log and Log.txt keep the
// Korean text: only what is shown is translated.
QString ShownText(const QString& text);
