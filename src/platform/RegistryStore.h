#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

enum class RegistryRoot { CurrentUser, LocalMachine };

// The store itself cannot be reached (as opposed to one key in it).
class RegistryStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Other: any type the store holds that has no name here (REG_NONE, REG_LINK,
// big-endian DWORD, ...); it is read as its bytes and cannot be written.
enum class RegistryValueType { String, ExpandString, MultiString, Binary, DWord, QWord, Other };

struct RegistryValue {
    RegistryValueType type = RegistryValueType::String;
    std::u16string text;             // String, ExpandString, MultiString (NUL between items)
    std::vector<std::uint8_t> bytes; // Binary, DWord, QWord (little-endian) and Other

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

class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes a string value, creating every missing key of keyPath; does nothing
// when the key cannot be opened or made. Throws RegistryError "Failed to set
// data for '<name>'" (": <reason>" added when the system gave one) when the
// value cannot be stored or the store itself cannot be reached. report, when
// given, says where a damaged store was kept.
void WriteRegistryString(RegistryRoot root, std::u16string_view keyPath, std::u16string_view name,
                         std::u16string_view value, RegistryKey::WriteReport* report = nullptr);

// The text of a plain or expandable string value (as stored, not expanded);
// defaultValue when the key or the value is missing or the value is empty.
// The key is never created; no store reads as no key. Throws RegistryError "Invalid data type for
// '<name>'" for a value of any other type.
std::u16string ReadRegistryString(RegistryRoot root, std::u16string_view keyPath,
                                  std::u16string_view name, std::u16string_view defaultValue);

} // namespace platform
