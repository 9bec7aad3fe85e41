// Reads back what an installation left, through Windows' own API and nothing
// of ours, and prints it as UTF-8, one value a line:
//   installation_reader registry KEY VALUE   the string under HKEY_CURRENT_USER\KEY
//   installation_reader desktop              the user's desktop folder
//   installation_reader link FILE            a shell link's target, arguments
//                                            and working folder
// Exits 1 with the reason on standard error when the value cannot be read.
// Only the text conversion is ours.
#include "Utf8.h"

#include <cstdio>
#include <shlobj.h>
#include <shobjidl.h>
#include <string>
#include <string_view>
#include <windows.h>

namespace {

std::string Utf8(std::wstring_view text) {
    return platform::ToUtf8(std::u16string(text.begin(), text.end()));
}

void Print(const std::wstring& line) {
    const std::string bytes = Utf8(line) + "\n";
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

int Fail(const char* what, long code) {
    std::fprintf(stderr, "%s failed: 0x%08lx\n", what, code);
    return 1;
}

int ReadRegistry(const wchar_t* key, const wchar_t* value) {
    wchar_t text[4096] = {};
    DWORD size = sizeof text;
    const LSTATUS status =
        ::RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_SZ, nullptr, text, &size);
    if (status != ERROR_SUCCESS)
        return Fail("RegGetValueW", status);
    Print(text);
    return 0;
}

int ReadDesktop() {
    wchar_t folder[MAX_PATH] = {};
    if (const HRESULT result =
            ::SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, folder);
        FAILED(result))
        return Fail("SHGetFolderPathW", result);
    Print(folder);
    return 0;
}

int ReadLink(const wchar_t* file) {
    IShellLinkW* link = nullptr;
    IPersistFile* persisted = nullptr;
    HRESULT result = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IShellLinkW, reinterpret_cast<void**>(&link));
    if (FAILED(result))
        return Fail("CoCreateInstance(ShellLink)", result);
    int status = 0;
    result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persisted));
    if (SUCCEEDED(result))
        result = persisted->Load(file, STGM_READ);
    wchar_t target[MAX_PATH] = {};
    wchar_t arguments[INFOTIPSIZE] = {};
    wchar_t folder[MAX_PATH] = {};
    if (SUCCEEDED(result))
        result = link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    if (SUCCEEDED(result))
        result = link->GetArguments(arguments, INFOTIPSIZE);
    if (SUCCEEDED(result))
        result = link->GetWorkingDirectory(folder, MAX_PATH);
    if (FAILED(result)) {
        status = Fail("reading the shell link", result);
    } else {
        Print(target);
        Print(arguments);
        Print(folder);
    }
    if (persisted)
        persisted->Release();
    link->Release();
    return status;
}

} // namespace

int main() {
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    const std::wstring what = count > 1 ? words[1] : L"";
    int status = 2;
    if (what == L"registry" && count == 4) {
        status = ReadRegistry(words[2], words[3]);
    } else if (what == L"desktop" && count == 2) {
        status = ReadDesktop();
    } else if (what == L"link" && count == 3) {
        if (SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
            status = ReadLink(words[2]);
            ::CoUninitialize();
        } else {
            status = Fail("CoInitializeEx", 0);
        }
    } else {
        std::fputs("usage: installation_reader registry KEY VALUE | desktop | link FILE\n", stderr);
    }
    ::LocalFree(words);
    return status;
}
