#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What the system's list of installed programs shows of a product and how it
// removes it.
struct UninstallEntry {
    std::u16string DisplayName;
    std::u16string Publisher;
    std::u16string InstallLocation;
    std::u16string UninstallString;  // the command line that removes it
    std::uint32_t EstimatedSize = 0; // KiB
    bool operator==(const UninstallEntry&) const = default;
};

// The per-user entry `key`: on Windows the key of that name under
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall,
// here a record "<key>.uninstall" in InstallRecordsFolder(). Writing replaces
// an entry of that name; it throws std::system_error when it cannot.
void WriteUninstallEntry(std::u16string_view key, const UninstallEntry& entry);
std::optional<UninstallEntry> ReadUninstallEntry(std::u16string_view key);
// False when there was none; throws std::system_error when it stays.
bool RemoveUninstallEntry(std::u16string_view key);

} // namespace platform
