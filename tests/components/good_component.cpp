// A component whose registration succeeds and leaves a trace: it appends the
// path it was loaded from to the file named by BELMORA_TEST_REGISTRATION_LOG.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

extern "C" __attribute__((visibility("default"))) std::int32_t DllRegisterServer() {
    const char* log = std::getenv("BELMORA_TEST_REGISTRATION_LOG");
    Dl_info self{};
    if (!log || ::dladdr(reinterpret_cast<void*>(&DllRegisterServer), &self) == 0)
        return 0;
    if (std::FILE* out = std::fopen(log, "a")) {
        std::fprintf(out, "%s\n", self.dli_fname);
        std::fclose(out);
    }
    return 0;
}
