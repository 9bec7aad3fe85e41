#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegistryRoot { CurrentUser, LocalMachine };

// The store itself cannot be reached (as opposed to one key in it).
class RegistryStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class RegistryValueType { String, ExpandString, MultiString, Binary, DWord, QWord };

struct RegistryValue {
    RegistryValueType type = RegistryValueType::String;
    std::u16string text;             // String, ExpandString, MultiString (NUL between items)
    std::vector<std::uint8_t> bytes; // Binary, DWord and QWord (little-endian)

    bool operator==(const RegistryValue&) const = default;
};

// An open registry key; closed when destroyed. Key and value names match
// without regard to ASCII letter case.
class RegistryKey {
public:
    // path is below root, components separated by backslashes. With create,
    // every missing key on the way is made. nullopt when the key is missing
    // (without create), cannot be opened, or the path has an empty, "." or
    // ".." component or a '/'. Throws RegistryStoreError when the store
    // itself cannot be found or made.
    static std::optional<RegistryKey> Open(RegistryRoot root, std::u16string_view path,
                                           bool create);

    RegistryKey(RegistryKey&&) noexcept;
    RegistryKey& operator=(RegistryKey&&) noexcept;
    ~RegistryKey();

    // nullopt when there is no such value (or the key's values cannot be read).
    std::optional<RegistryValue> Read(std::u16string_view name) const;
    // What a write met on the way: the system's reason when it failed, and
    // where a damaged store was kept before a fresh one was started.
    struct WriteReport {
        std::error_code reason;
        std::filesystem::path damagedKeptAs;
    };
    // false when the value could not be stored. A store that cannot be read
    // back (a line not in its format) is renamed aside with a time stamp and
    // the value goes into a fresh one.
    bool Write(std::u16string_view name, const RegistryValue& value, WriteReport* report = nullptr);

    struct Handle;

private:
    explicit RegistryKey(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

} // namespace platform
