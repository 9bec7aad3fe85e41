/*
 * Opens registry keys under the machine or user root and moves values between the registry's raw
 * bytes and typed values. Open checks the path before touching the registry and hands back a key
 * that owns its handle. Read and Write share one type table and mirror each other over the NUL at
 * the end of text, so a value that was read can be written back. Failures come back as nullopt or
 * false, not as exceptions.
 */
#include "RegistryStore.h"

#include "WideText.h"

#include <algorithm>
#include <cstring>

namespace platform {

struct RegistryKey::Handle {
    HKEY key = nullptr;
    ~Handle() {
        if (key)
            ::RegCloseKey(key);
    }
};

namespace {

// The same paths as everywhere: no empty, "." or ".." component, no '/'.
bool ValidKeyPath(std::u16string_view path) {
    // The `<=` lets a trailing backslash yield one last, empty component, which is refused: for
    // "a\" the second round starts at 2, the size. An empty path is refused the same way.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find(u'\\', start), path.size());
        const std::u16string_view component = path.substr(start, end - start);
        // The explicit length 2 keeps the NUL in the searched set; without it the view would end
        // before it. A NUL would cut the path short once passed as a C string.
        if (component.empty() || component == u"." || component == u".." ||
            component.find_first_of(std::u16string_view(u"/\0", 2)) != component.npos)
            return false;
        start = end + 1;
    }
    return true;
}

struct TypeCode {
    RegistryValueType type;
    DWORD code;
};

// Searched by code in Read and by type in Write. RegistryValueType::Other has no row, so such a
// value can be read but Write refuses it.
constexpr TypeCode TypeCodes[] = {
    {RegistryValueType::String, REG_SZ},
    {RegistryValueType::ExpandString, REG_EXPAND_SZ},
    {RegistryValueType::MultiString, REG_MULTI_SZ},
    {RegistryValueType::Binary, REG_BINARY},
    {RegistryValueType::DWord, REG_DWORD},
    {RegistryValueType::QWord, REG_QWORD},
};

bool IsText(RegistryValueType type) {
    return type == RegistryValueType::String || type == RegistryValueType::ExpandString ||
           type == RegistryValueType::MultiString;
}

} // namespace

RegistryKey::RegistryKey(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;
RegistryKey::~RegistryKey() = default;

std::optional<RegistryKey> RegistryKey::Open(RegistryRoot root, std::u16string_view path,
                                             bool create) {
    if (!ValidKeyPath(path))
        return std::nullopt;
    const HKEY base = root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const std::wstring name = win32::Wide(path);
    auto handle = std::make_unique<Handle>();
    // Full access is asked for even when the caller just reads, so a key that grants less does not
    // open. Creating also makes missing parent keys, and opens the key if it exists.
    const LSTATUS status =
        create ? ::RegCreateKeyExW(base, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_ALL_ACCESS, nullptr, &handle->key, nullptr)
               : ::RegOpenKeyExW(base, name.c_str(), 0, KEY_ALL_ACCESS, &handle->key);
    if (status != ERROR_SUCCESS) {
        // Keeps the handle's destructor from closing a key that was never opened.
        handle->key = nullptr;
        return std::nullopt;
    }
    return RegistryKey(std::move(handle));
}

std::optional<RegistryValue> RegistryKey::Read(std::u16string_view name) const {
    const std::wstring valueName = win32::Wide(name);
    std::vector<std::uint8_t> data;
    DWORD code = 0;
    // The value may grow between asking for its size and reading it.
    for (int attempt = 0;; ++attempt) {
        DWORD size = static_cast<DWORD>(data.size());
        const LSTATUS status = ::RegQueryValueExW(handle_->key, valueName.c_str(), nullptr, &code,
                                                  data.empty() ? nullptr : data.data(), &size);
        // With no buffer the call succeeds and gives just the size, so success counts only once
        // there is a buffer or the value is empty. A 10-byte value takes two rounds: the first
        // learns 10, the second reads.
        if (status == ERROR_SUCCESS && (!data.empty() || size == 0)) {
            data.resize(size);
            break;
        }
        // Gives up after the fifth call, so a value that keeps growing can't hold the loop
        // forever.
        if ((status != ERROR_SUCCESS && status != ERROR_MORE_DATA) || attempt == 4)
            return std::nullopt;
        data.resize(size);
    }

    RegistryValue value{RegistryValueType::Other, {}, {}};
    for (const auto& known : TypeCodes) {
        if (known.code == code)
            value.type = known.type;
    }
    if (!IsText(value.type)) {
        value.bytes = std::move(data);
        return value;
    }
    // Whole UTF-16 units only: 7 stored bytes give 3 characters and the odd byte is dropped. One
    // final NUL at most is removed below, so a multi-string keeps the NUL that ends its last
    // entry.
    value.text.resize(data.size() / sizeof(char16_t));
    std::memcpy(value.text.data(), data.data(), value.text.size() * sizeof(char16_t));
    // Stored text ends with a NUL, which is not part of the value.
    if (!value.text.empty() && value.text.back() == u'\0')
        value.text.pop_back();
    return value;
}

bool RegistryKey::Write(std::u16string_view name, const RegistryValue& value, WriteReport* report) {
    const TypeCode* known = nullptr;
    for (const auto& candidate : TypeCodes) {
        if (candidate.type == value.type)
            known = &candidate;
    }
    if (!known)
        return false;
    std::vector<std::uint8_t> data;
    if (IsText(value.type)) {
        // Puts back the one NUL that Read takes off; the size passed on must include it.
        const std::u16string terminated = value.text + u'\0';
        data.resize(terminated.size() * sizeof(char16_t));
        std::memcpy(data.data(), terminated.data(), data.size());
    } else {
        data = value.bytes;
    }
    const std::wstring valueName = win32::Wide(name);
    const LSTATUS status = ::RegSetValueExW(handle_->key, valueName.c_str(), 0, known->code,
                                            data.data(), static_cast<DWORD>(data.size()));
    // The report is optional and is filled only when the registry refuses; an unknown type returns
    // false above without touching it.
    if (status != ERROR_SUCCESS && report)
        report->reason = std::error_code(static_cast<int>(status), std::system_category());
    return status == ERROR_SUCCESS;
}

} // namespace platform
