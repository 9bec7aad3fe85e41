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
    // The message is "<systemText>: <file>".
    ComponentRegistrationError(Kind kind, const std::string& systemText,
                               const std::filesystem::path& file);
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

// Loads file, calls its "DllRegisterServer" and unloads it again on every path.
// Throws ComponentRegistrationError.
void RegisterComponentFile(const std::filesystem::path& file);

} // namespace platform
