// A component whose registration succeeds and leaves a trace: it appends the
// path it was loaded from to the file named by BELMORA_TEST_REGISTRATION_LOG
// (UTF-8, a line per call); its unregistration does the same with
// BELMORA_TEST_UNREGISTRATION_LOG.
#include "ComponentExport.h"

#include <cstdint>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#include <dlfcn.h>
#endif

namespace {

#ifdef _WIN32
std::string Utf8(const std::wstring& text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                          size, nullptr, nullptr);
    return bytes;
}

// The log's name and this library's file name; false when either is missing.
bool Trace(const wchar_t* variable, std::wstring& log, std::string& self) {
    log.resize(32768);
    log.resize(::GetEnvironmentVariableW(variable, log.data(), static_cast<DWORD>(log.size())));
    HMODULE module = nullptr;
    if (log.empty() || !::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                                 GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                             reinterpret_cast<LPCWSTR>(&Trace), &module))
        return false;
    std::wstring name(32768, L'\0');
    name.resize(::GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size())));
    self = Utf8(name);
    return true;
}

std::FILE* OpenLog(const std::wstring& log) {
    return ::_wfopen(log.c_str(), L"ab");
}
#else
bool Trace(const char* variable, std::string& log, std::string& self) {
    const char* name = std::getenv(variable);
    Dl_info info{};
    if (!name || ::dladdr(reinterpret_cast<void*>(&Trace), &info) == 0)
        return false;
    log = name;
    self = info.dli_fname;
    return true;
}

std::FILE* OpenLog(const std::string& log) {
    return std::fopen(log.c_str(), "a");
}
#endif

#ifdef _WIN32
#define LOG_VARIABLE(name) L##name
#else
#define LOG_VARIABLE(name) name
#endif

// Appends this library's path to the log the variable names.
void Record(const auto* variable) {
#ifdef _WIN32
    std::wstring log;
#else
    std::string log;
#endif
    std::string self;
    if (!Trace(variable, log, self))
        return;
    if (std::FILE* out = OpenLog(log)) {
        std::fprintf(out, "%s\n", self.c_str());
        std::fclose(out);
    }
}

} // namespace

BELMORA_COMPONENT_EXPORT std::int32_t DllRegisterServer() {
    Record(LOG_VARIABLE("BELMORA_TEST_REGISTRATION_LOG"));
    return 0;
}

BELMORA_COMPONENT_EXPORT std::int32_t DllUnregisterServer() {
    Record(LOG_VARIABLE("BELMORA_TEST_UNREGISTRATION_LOG"));
    return 0;
}
