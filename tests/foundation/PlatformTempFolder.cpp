/*
 * Gives a test its own folder with a configuration folder inside it, and reads and writes whole
 * files as raw bytes. The environment belongs to the process, so two such objects alive together
 * must go in reverse order of creation, or the wrong value comes back.
 */
#include "PlatformTempFolder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

PlatformTempFolder::PlatformTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "belmora-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
    std::filesystem::create_directory(path_ / "config");
    // Copied before setenv, which may invalidate the pointer from getenv. A variable set to an
    // empty text comes back empty, not unset.
    if (const char* old = std::getenv("XDG_CONFIG_HOME"))
        oldConfigHome_ = old;
    ::setenv("XDG_CONFIG_HOME", (path_ / "config").c_str(), 1);
}

PlatformTempFolder::~PlatformTempFolder() {
    if (oldConfigHome_)
        ::setenv("XDG_CONFIG_HOME", oldConfigHome_->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    // A failed removal ends up here instead of being thrown out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}
