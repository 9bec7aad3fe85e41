#pragma once

#include "ScramblerParameters.h"

#include <QString>
#include <cstdint>

// The registry and profile-file stores the installed programs read, and the
// scrambler that hides addresses and accounts in the configuration file.
// Errors are InstallerError with the messages the suite's programs expect.

// Two upper-case hexadecimal digits per code unit (units above 255 are masked).
QString HexEncode(const QString& text);

// Empty for a blank text; else two hex digits per UTF-16 code unit, each the
// unit's low byte XOR the running key's high byte.
QString ScrambleText(const QString& text, const ScramblerParameters& scrambler);
// The same with `key` as the start key and the multiplier and addend in force.
QString ScrambleText(const QString& text, std::uint16_t key);

// Throws "Failed to set data for '%s'" (followed by ": " and the system's
// reason) when the value cannot be written; a key that cannot be opened or
// created is passed over. A damaged store is set aside, which is shown.
void RegWriteString(const QString& valueName, const QString& value, const QString& keyPath,
                    bool localMachine);
// The same for a caller beside the window's thread: what RegWriteString
// would show is returned instead (empty when nothing).
QString RegWriteStringUnshown(const QString& valueName, const QString& value,
                              const QString& keyPath, bool localMachine);

// defaultValue for a missing key, a missing value or an empty value; throws
// "Invalid data type for '%s'" for a value that is not a string.
QString RegReadString(const QString& valueName, const QString& subKey, const QString& defaultValue,
                      const QString& keyPath, bool localMachine);

// What a value is for. A value only shown to people gets '?' for a character
// the file's code page lacks, as Windows writes it; any other value must be
// stored exactly or not at all.
enum class IniValueUse { Exact, DisplayOnly };

// Writes one entry; an empty fileName does nothing. Throws "Unable to write to
// %s", followed by ": " and the system's reason when there is one.
void IniWriteString(const QString& fileName, const QString& section, const QString& key,
                    const QString& value, IniValueUse use = IniValueUse::Exact);
