/*
 * Stores and fetches string values through RegistryKey; the failures it reports come out as
 * RegistryError with the value's name in the message. Writing opens the key with create set,
 * reading without, and a store that cannot be reached fails a write but reads as the default.
 */
#include "RegistryStore.h"
#include "Utf8.h"

#include <optional>

namespace platform {

void WriteRegistryString(RegistryRoot root, std::u16string_view keyPath, std::u16string_view name,
                         std::u16string_view value, RegistryKey::WriteReport* report) {
    const std::string failed = "Failed to set data for '" + ToUtf8(name) + "'";
    std::optional<RegistryKey> key;
    try {
        key = RegistryKey::Open(root, keyPath, true);
    } catch (const RegistryStoreError& e) {
        throw RegistryError(failed + ": " + e.what());
    }
    if (!key)
        return;
    RegistryKey::WriteReport local;
    // The reason is needed for the message below even when the caller asked for no report.
    RegistryKey::WriteReport& r = report ? *report : local;
    if (!key->Write(name, {RegistryValueType::String, std::u16string(value), {}}, &r))
        throw RegistryError(r.reason ? failed + ": " + r.reason.message() : failed);
}

std::u16string ReadRegistryString(RegistryRoot root, std::u16string_view keyPath,
                                  std::u16string_view name, std::u16string_view defaultValue) {
    std::optional<RegistryKey> key;
    try {
        key = RegistryKey::Open(root, keyPath, false);
    } catch (const RegistryStoreError&) {
        // Without a store there is no key, and a missing key reads as the default.
    }
    const auto value = key ? key->Read(name) : std::nullopt;
    if (!value)
        return std::u16string(defaultValue);
    // The type is tested before emptiness, so an empty value of another type throws instead of
    // giving the default.
    if (value->type != RegistryValueType::String && value->type != RegistryValueType::ExpandString)
        throw RegistryError("Invalid data type for '" + ToUtf8(name) + "'");
    return value->text.empty() ? std::u16string(defaultValue) : value->text;
}

} // namespace platform
