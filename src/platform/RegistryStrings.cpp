#include "RegistryStore.h"
#include "Utf8.h"

namespace platform {

void WriteRegistryString(RegistryRoot root, std::u16string_view keyPath, std::u16string_view name,
                         std::u16string_view value) {
    auto key = RegistryKey::Open(root, keyPath, true);
    if (!key)
        return;
    if (!key->Write(name, {RegistryValueType::String, std::u16string(value), {}}))
        throw RegistryError("Failed to set data for '" + ToUtf8(name) + "'");
}

std::u16string ReadRegistryString(RegistryRoot root, std::u16string_view keyPath,
                                  std::u16string_view name, std::u16string_view defaultValue) {
    const auto key = RegistryKey::Open(root, keyPath, false);
    const auto value = key ? key->Read(name) : std::nullopt;
    if (!value)
        return std::u16string(defaultValue);
    if (value->type != RegistryValueType::String && value->type != RegistryValueType::ExpandString)
        throw RegistryError("Invalid data type for '" + ToUtf8(name) + "'");
    return value->text.empty() ? std::u16string(defaultValue) : value->text;
}

} // namespace platform
