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

} // namespace

void RegisterComponentFile(const std::filesystem::path& file) {
    using Kind = ComponentRegistrationError::Kind;
    // A name without a slash would be looked up in the library path instead.
    const std::filesystem::path loadPath =
        file.native().find('/') == std::string::npos ? "./" / file : file;
    ::dlerror();
    const Library library(::dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!library)
        throw ComponentRegistrationError(Kind::LoadFailed,
                                         LastLoaderError(loadPath, "cannot load library"), file);
    void* symbol = ::dlsym(library.get(), "DllRegisterServer");
    if (!symbol)
        throw ComponentRegistrationError(
            Kind::ExportMissing, LastLoaderError(loadPath, "undefined symbol: DllRegisterServer"),
            file);
    const auto registerServer = reinterpret_cast<RegisterServerFunction>(symbol);
    if (const HResult result = registerServer(); result < 0) {
        char text[64];
        std::snprintf(text, sizeof text, "DllRegisterServer failed with 0x%08X",
                      static_cast<unsigned>(result));
        throw ComponentRegistrationError(Kind::RegistrationFailed, text, file);
    }
}

} // namespace platform
