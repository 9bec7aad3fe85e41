/*
 * Finds shell folders and writes shortcut files through the shell's COM objects. SaveShellLink
 * fills one link object and saves it through that object's file interface. Failing to get the
 * object throws ShellLinkError, while a refused save returns false with an optional reason.
 */
#include "ShellLink.h"

#include "ComApartment.h"
#include "WideText.h"

#include <cstdio>
#include <shlobj.h>

namespace platform {
namespace {

using win32::ComPtr;

// The message gives the system's text and the raw result, such as "(0x80004005)".
[[noreturn]] void Fail(const char* what, HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    throw ShellLinkError(std::string(what) + ": " +
                         win32::SystemMessageUtf8(static_cast<DWORD>(result)) + " (" + code + ")");
}

// An empty path means the folder could not be had. With create unset, a folder that does not exist
// counts as that too.
std::filesystem::path ShellFolder(int csidl, bool create = false) {
    wchar_t folder[MAX_PATH] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, folder, csidl, create))
        return {};
    return folder;
}

} // namespace

std::u16string ShellLinkExtension() {
    return u".lnk";
}

std::filesystem::path UserDesktopFolder() {
    return ShellFolder(CSIDL_DESKTOPDIRECTORY);
}

// Unlike UserDesktopFolder, this creates the folder when it is missing.
std::filesystem::path SpecialFolderPath(std::uint16_t csidl) {
    // The desktop itself is a shell namespace; its files lie in the desktop directory.
    return ShellFolder(csidl == CSIDL_DESKTOP ? CSIDL_DESKTOPDIRECTORY : csidl, true);
}

bool SaveShellLink(const ShellLink& link, const std::filesystem::path& file,
                   std::error_code* reason) {
    // Declared before the COM pointers so that it is destroyed after them: they must be released
    // while COM is still up on this thread.
    win32::ComApartment com;
    ComPtr<IShellLinkW> shellLink;
    if (const HRESULT result = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                                  IID_IShellLinkW, shellLink.out());
        FAILED(result))
        Fail("Cannot create the shell link object", result);
    ComPtr<IPersistFile> persistFile;
    // A second interface of the same object: what is set through shellLink is what persistFile
    // writes.
    if (const HRESULT result = shellLink->QueryInterface(IID_IPersistFile, persistFile.out());
        FAILED(result))
        Fail("The shell link object cannot be saved", result);

    // As the shell's own link dialogs do, the settings' results are not checked:
    // only the save says whether there is a link.
    shellLink->SetArguments(win32::Wide(link.Arguments).c_str());
    shellLink->SetDescription(win32::Wide(link.Description).c_str());
    shellLink->SetIconLocation(link.IconLocation.c_str(), link.IconIndex);
    shellLink->SetShowCmd(link.ShowCommand);
    shellLink->SetPath(link.Target.c_str());
    shellLink->SetWorkingDirectory(link.WorkingDir.c_str());
    const HRESULT saved = persistFile->Save(file.c_str(), TRUE);
    // Compared with S_OK and not tested with FAILED, so a success code such as S_FALSE also counts
    // as not saved.
    if (saved != S_OK && reason)
        *reason = std::error_code(static_cast<int>(saved), std::system_category());
    return saved == S_OK;
}

} // namespace platform
