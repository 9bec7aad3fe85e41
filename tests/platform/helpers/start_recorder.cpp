// Plays a started program: writes the folder it runs in, its search path and
// its words, one "[word]" a line, to record.txt in that folder. The record is
// renamed into place, so a reader never sees half of it. On POSIX it first
// writes the descriptors above the standard three that it inherited, one a
// line, to descriptors.txt.
#include "Utf8.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#include <fcntl.h>
#endif

namespace {

struct Started {
    std::string folder;
    std::string searchPath;
    std::vector<std::string> words;
};

#ifdef _WIN32
std::string Utf8(const wchar_t* text) {
    const std::wstring_view view(text);
    return platform::ToUtf8(std::u16string(view.begin(), view.end()));
}

Started Inspect(int, char**) {
    Started started;
    wchar_t folder[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, folder);
    started.folder = Utf8(folder);
    std::wstring path(32768, L'\0');
    path.resize(::GetEnvironmentVariableW(L"Path", path.data(), static_cast<DWORD>(path.size())));
    started.searchPath = Utf8(path.c_str());
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    for (int i = 1; words && i < count; ++i)
        started.words.push_back(Utf8(words[i]));
    ::LocalFree(words);
    return started;
}
#else
Started Inspect(int argc, char** argv) {
    Started started;
    started.folder = std::filesystem::current_path().string();
    const char* path = std::getenv("PATH");
    started.searchPath = path ? path : "";
    for (int i = 1; i < argc; ++i)
        started.words.emplace_back(argv[i]);
    return started;
}
#endif

} // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
    std::vector<int> inherited;
    for (int fd = 3; fd < 1024; ++fd)
        if (::fcntl(fd, F_GETFD) != -1)
            inherited.push_back(fd);
    {
        std::ofstream out("descriptors.txt", std::ios::binary | std::ios::trunc);
        for (const int fd : inherited)
            out << fd << '\n';
    }
#endif
    const Started started = Inspect(argc, argv);
    {
        std::ofstream out("record.part", std::ios::binary | std::ios::trunc);
        out << started.folder << '\n' << started.searchPath << '\n';
        for (const auto& word : started.words)
            out << '[' << word << "]\n";
        if (!out)
            return 1;
    }
    std::error_code error;
    std::filesystem::rename("record.part", "record.txt", error);
    return error ? 1 : 0;
}
