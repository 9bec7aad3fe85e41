#include "ComponentRegistration.h"

#include <cstdio>
#include <dlfcn.h>
#include <memory>

namespace platform {
namespace {

struct LibraryCloser {
    void operator()(void* handle) const noexcept { ::dlclose(handle); }
};
using Library = std::unique_ptr<void, LibraryCloser>;

// The loader's reason alone: the message adds the path itself, and the
// loader's own text starts with the path it was given.
std::string LastLoaderError(const std::filesystem::path& loadPath, const char* fallback) {
    const char* text = ::dlerror();
    std::string reason = text ? text : fallback;
    const std::string prefix = loadPath.native() + ": ";
    if (reason.starts_with(prefix) && reason.size() > prefix.size())
        reason.erase(0, prefix.size());
    return reason;
}

// Loads file and calls its server function `name`.
void CallServerFunction(const std::filesystem::path& file, const char* name) {
    using Kind = ComponentRegistrationError::Kind;
    // A name without a slash would be looked up in the library path instead.
    const std::filesystem::path loadPath =
        file.native().find('/') == std::string::npos ? "./" / file : file;
    ::dlerror();
    const Library library(::dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!library)
        throw ComponentRegistrationError(Kind::LoadFailed,
                                         LastLoaderError(loadPath, "cannot load library"), file);
    void* symbol = ::dlsym(library.get(), name);
    if (!symbol)
        throw ComponentRegistrationError(
            Kind::ExportMissing,
            LastLoaderError(loadPath, ("undefined symbol: " + std::string(name)).c_str()), file);
    const auto serverFunction = reinterpret_cast<RegisterServerFunction>(symbol);
    if (const HResult result = serverFunction(); result < 0) {
        char text[64];
        std::snprintf(text, sizeof text, "%s failed with 0x%08X", name,
                      static_cast<unsigned>(result));
        throw ComponentRegistrationError(Kind::RegistrationFailed, text, file);
    }
}

} // namespace

void RegisterComponentFile(const std::filesystem::path& file) {
    CallServerFunction(file, "DllRegisterServer");
}

void UnregisterComponentFile(const std::filesystem::path& file) {
    CallServerFunction(file, "DllUnregisterServer");
}

} // namespace platform
