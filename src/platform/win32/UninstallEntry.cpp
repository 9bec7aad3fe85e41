/*
 * Keeps a product's entry under the current user's Uninstall key in the registry, from which
 * Windows builds its list of installed programs. Writing, reading and removing build the key path
 * with the same helper, so an entry is found again only under the key name it was written with.
 * Writing and removing throw std::system_error when the registry refuses, while reading answers
 * with nothing when the key cannot be opened.
 */
#include "UninstallEntry.h"

#include "RegistryStore.h"
#include "WideText.h"

#include <system_error>

namespace platform {
namespace {

std::u16string KeyPath(std::u16string_view key) {
    return u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + std::u16string(key);
}

RegistryValue Text(const std::u16string& text) {
    return {RegistryValueType::String, text, {}};
}

// A DWORD is stored low byte first, whatever the type of the machine: 0x00012345 becomes 45 23 01
// 00. ReadUninstallEntry puts the bytes together in the same order.
RegistryValue Number(std::uint32_t value) {
    return {RegistryValueType::DWord,
            {},
            {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}};
}

// A zero code would make the exception's text speak of success, so an I/O error takes its place.
[[noreturn]] void Fail(const std::string& what, const std::error_code& reason) {
    throw std::system_error(reason ? reason : std::make_error_code(std::errc::io_error), what);
}

} // namespace

void WriteUninstallEntry(std::u16string_view key, const UninstallEntry& entry) {
    auto opened = RegistryKey::Open(RegistryRoot::CurrentUser, KeyPath(key), true);
    if (!opened)
        Fail("Cannot write the uninstall entry",
             std::make_error_code(std::errc::permission_denied));
    // The system's list offers removal only: repair is the installer's own.
    const std::pair<std::u16string_view, RegistryValue> values[] = {
        {u"DisplayName", Text(entry.DisplayName)},
        {u"Publisher", Text(entry.Publisher)},
        {u"InstallLocation", Text(entry.InstallLocation)},
        {u"UninstallString", Text(entry.UninstallString)},
        {u"EstimatedSize", Number(entry.EstimatedSize)},
        {u"NoModify", Number(1)},
        {u"NoRepair", Number(1)},
    };
    for (const auto& [name, value] : values) {
        RegistryKey::WriteReport report;
        if (!opened->Write(name, value, &report))
            Fail("Cannot write the uninstall entry", report.reason);
    }
}

// A value that is absent reads as empty text, so a partly filled key still gives an entry.
std::optional<UninstallEntry> ReadUninstallEntry(std::u16string_view key) {
    const auto opened = RegistryKey::Open(RegistryRoot::CurrentUser, KeyPath(key), false);
    if (!opened)
        return std::nullopt;
    UninstallEntry entry;
    const auto text = [&](std::u16string_view name) {
        const auto value = opened->Read(name);
        return value ? value->text : std::u16string();
    };
    entry.DisplayName = text(u"DisplayName");
    entry.Publisher = text(u"Publisher");
    entry.InstallLocation = text(u"InstallLocation");
    entry.UninstallString = text(u"UninstallString");
    // Only a value of exactly four bytes is taken; otherwise the size keeps its default. The top
    // byte is widened to unsigned first, since shifting an int by 24 could reach its sign bit.
    if (const auto size = opened->Read(u"EstimatedSize"); size && size->bytes.size() == 4)
        entry.EstimatedSize = size->bytes[0] | size->bytes[1] << 8 | size->bytes[2] << 16 |
                              static_cast<std::uint32_t>(size->bytes[3]) << 24;
    return entry;
}

bool RemoveUninstallEntry(std::u16string_view key) {
    const std::wstring path = win32::Wide(KeyPath(key));
    const LSTATUS status = ::RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
    if (status == ERROR_SUCCESS)
        return true;
    // A key that is already gone is an answer, not an error.
    if (status == ERROR_FILE_NOT_FOUND)
        return false;
    throw std::system_error(static_cast<int>(status), std::system_category(),
                            "Cannot remove the uninstall entry");
}

} // namespace platform
