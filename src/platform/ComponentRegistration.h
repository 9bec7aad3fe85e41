#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace platform {

// The result type of a component's "DllRegisterServer": negative is failure.
using HResult = std::int32_t;
using RegisterServerFunction = HResult (*)();

class ComponentRegistrationError : public std::runtime_error {
public:
    enum class Kind { LoadFailed, ExportMissing, RegistrationFailed };
    // The message is "<systemText>: <file>", UTF-8 like systemText.
    ComponentRegistrationError(Kind kind, const std::string& systemText,
                               const std::filesystem::path& file);
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

// Loads file, calls its "DllRegisterServer" and unloads it again on every path.
// Throws ComponentRegistrationError.
void RegisterComponentFile(const std::filesystem::path& file);
// The same with "DllUnregisterServer", which takes back what the component
// registered.
void UnregisterComponentFile(const std::filesystem::path& file);

// Registers every file in folder and below whose name ends in ".OCX" (any
// letter case), depth first in the order the file system lists the entries.
// Hidden entries and folders whose name begins with "." are passed over; a
// folder linked into its own tree is walked once. The first failure ends the
// sweep: throws ComponentRegistrationError.
void RegisterComponentsIn(const std::filesystem::path& folder);

} // namespace platform
