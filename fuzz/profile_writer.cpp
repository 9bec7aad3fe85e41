// The profile writer against its rules: a random existing file, a few random
// writes, and after each one the file compared byte for byte with the model.
#include "AtomicFile.h"
#include "ProfileFile.h"
#include "ProfileModel.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

namespace {

// Few letters, so that names meet; every character the rules care about.
std::string Text(FuzzedDataProvider& in, std::size_t most) {
    static constexpr char alphabet[] = "aAbB [];=\t\r\n#x";
    std::string s;
    const std::size_t length = in.ConsumeIntegralInRange<std::size_t>(0, most);
    for (std::size_t i = 0; i < length && in.remaining_bytes(); ++i)
        s += alphabet[in.ConsumeIntegralInRange<std::size_t>(0, sizeof alphabet - 2)];
    return s;
}

std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "profile-fuzz-XXXXXX");
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return std::filesystem::path(pattern);
    }();
    // The run ends through exit(); registered after folder, this runs before
    // folder is destroyed.
    [[maybe_unused]] static const bool removed = std::atexit([] {
                                                     std::error_code ignored;
                                                     std::filesystem::remove_all(Folder(), ignored);
                                                 }) == 0;
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::filesystem::path file = Folder() / "kelo_Update.ini";
    std::string expected = Text(in, 200);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << expected;
    for (int write = 0; write < 4 && in.remaining_bytes(); ++write) {
        const std::string section = Text(in, 6);
        const std::string key = Text(in, 6);
        const std::string value = Text(in, 6);
        const auto model = ModelProfileWrite(expected, section, key, value);
        const auto result =
            platform::WriteProfileEntry(file, Wide(section), Wide(key), Wide(value), "CP949");
        if ((result == platform::ProfileWriteResult::Written) != model.has_value())
            __builtin_trap();
        if (model)
            expected = *model;
        if (platform::ReadWholeFile(file).value_or("") != expected)
            __builtin_trap();
    }
    return 0;
}
