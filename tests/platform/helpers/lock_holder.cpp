// Plays another installer: takes the installer's lock named by its first
// word and says in the file named by its second word whether it got it
// ("held" or "refused"), then holds it for at most two minutes or until it
// is killed.
#include "InstallerLock.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const auto lock = platform::InstallerLock::TryTake(argv[1]);
    const std::filesystem::path report = argv[2];
    const std::filesystem::path written = report.string() + ".new";
    {
        std::ofstream out(written, std::ios::binary);
        out << (lock ? "held" : "refused") << '\n';
    }
    std::filesystem::rename(written, report);
    if (lock)
        std::this_thread::sleep_for(std::chrono::minutes(2));
    return 0;
}
