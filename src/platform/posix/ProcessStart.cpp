#include "ProcessStart.h"

#include "CommandLine.h"
#include "UniqueFd.h"
#include "Utf8.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// Between fork and exec only async-signal-safe calls are made: the
// grandchild reports a failed step through the pipe as an errno value and
// ends; a successful exec closes the pipe instead.
[[noreturn]] void Fail(int reportFd) {
    const int error = errno;
    [[maybe_unused]] const auto ignored = ::write(reportFd, &error, sizeof error);
    ::_exit(127);
}

// Every descriptor above the standard three is closed by the exec: the
// program gets none of ours, including those a library opened without
// close-on-exec (a socket pair, a server connection).
void CloseOthersOnExec() {
#ifdef CLOSE_RANGE_CLOEXEC
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
#endif
    rlimit limit{};
    const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                            ? limit.rlim_cur
                            : 65536;
    for (rlim_t fd = 3; fd < last && fd < (rlim_t{1} << 20); ++fd)
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
}

[[noreturn]] void RunGrandchild(const char* folder, const char* file, char* const argv[],
                                int reportFd) {
    CloseOthersOnExec();
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (folder && ::chdir(folder) != 0)
        Fail(reportFd);
    ::execvp(file, argv);
    Fail(reportFd);
}

// The program as execvp would find it on PATH, joined without doubling the
// separator of a folder that ends with one (the install folder does), so
// that the program sees its own path as the user would write it. The bare
// name when it is not found (execvp reports that) or a relative folder
// comes first (execvp finds it from the working folder).
std::string FoundOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (program.empty() || program.find('/') != std::string::npos || !path)
        return program;
    std::string_view folders(path);
    for (;;) {
        const auto end = folders.find(':');
        std::string folder(folders.substr(0, end));
        if (folder.empty() || folder.front() != '/')
            return program;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        const std::string candidate = folder + (folder == "/" ? "" : "/") + program;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string_view::npos)
            return program;
        folders.remove_prefix(end + 1);
    }
}

} // namespace

bool StartDetached(const std::filesystem::path& program, std::u16string_view parameters,
                   const std::filesystem::path& workingFolder) {
    const std::string file = FoundOnPath(program.string());
    std::vector<std::string> words{program.string()};
    for (const auto& word : SplitCommandLine(parameters))
        words.push_back(ToUtf8(word));
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string folder = workingFolder.string();

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);

    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // The child starts its own session and leaves at once, so the program
        // is adopted by init and never becomes a zombie of ours.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild < 0)
            Fail(writeEnd.get());
        if (grandchild == 0)
            RunGrandchild(folder.empty() ? nullptr : folder.c_str(), file.c_str(), argv.data(),
                          writeEnd.get());
        ::_exit(0);
    }
    writeEnd.reset();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    int error = 0;
    ssize_t got;
    do
        got = ::read(readEnd.get(), &error, sizeof error);
    while (got < 0 && errno == EINTR);
    return got == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace platform
