/*
 * Registers or unregisters a component by loading its library and calling the matching function it
 * exports. Both entry points go through CallServerFunction, which throws a
 * ComponentRegistrationError of a different kind for a failed load, a missing export and a failing
 * result. The library stays loaded until that function returns or throws.
 */
#include "ComponentRegistration.h"

#include "WideText.h"

#include <cstdio>
#include <memory>

namespace platform {
namespace {

struct LibraryCloser {
    void operator()(HMODULE library) const noexcept { ::FreeLibrary(library); }
};
using Library = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryCloser>;

using DllRegisterServerFunction = HRESULT(STDAPICALLTYPE*)();

// A file that is no library must not bring up the system's error box.
Library LoadQuietly(const std::filesystem::path& file) {
    // The error mode belongs to the whole process, so the old one is put back right after the
    // load.
    const UINT old = ::SetErrorMode(SEM_NOOPENFILEERRORBOX);
    Library library(::LoadLibraryW(file.c_str()));
    // Saved because restoring the mode may overwrite it, and CallServerFunction reads it to
    // explain a failed load.
    const DWORD error = ::GetLastError();
    ::SetErrorMode(old);
    ::SetLastError(error);
    return library;
}

// Loads file and calls its server function `name`.
void CallServerFunction(const std::filesystem::path& file, const char* name) {
    using Kind = ComponentRegistrationError::Kind;
    const Library library = LoadQuietly(file);
    if (!library)
        throw ComponentRegistrationError(Kind::LoadFailed,
                                         win32::SystemMessageUtf8(::GetLastError()), file);
    const FARPROC symbol = ::GetProcAddress(library.get(), name);
    if (!symbol)
        throw ComponentRegistrationError(Kind::ExportMissing,
                                         win32::SystemMessageUtf8(::GetLastError()), file);
    const auto serverFunction =
        reinterpret_cast<DllRegisterServerFunction>(reinterpret_cast<void (*)()>(symbol));
    // FAILED looks at the sign alone: S_FALSE, which is 1, passes as success.
    if (const HRESULT result = serverFunction(); FAILED(result))
        throw ComponentRegistrationError(
            Kind::RegistrationFailed, win32::SystemMessageUtf8(static_cast<DWORD>(result)), file);
}

} // namespace

void RegisterComponentFile(const std::filesystem::path& file) {
    CallServerFunction(file, "DllRegisterServer");
}

void UnregisterComponentFile(const std::filesystem::path& file) {
    CallServerFunction(file, "DllUnregisterServer");
}

} // namespace platform
