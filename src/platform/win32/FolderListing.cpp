/*
 * Lists a folder one entry at a time through a Windows find handle. Opening the search already
 * yields the first entry, so the constructor marks it pending and Next hands it out before asking
 * for more. A folder that cannot be searched looks like an empty one.
 */
#include "FolderListing.h"

#include <windows.h>

namespace platform {

struct FolderListing::Search {
    HANDLE handle = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data{};
    bool pending = false; // data holds an entry not handed out yet
    ~Search() {
        if (handle != INVALID_HANDLE_VALUE)
            ::FindClose(handle);
    }
};

FolderListing::FolderListing(const std::filesystem::path& folder)
    : search_(std::make_unique<Search>()) {
    const std::filesystem::path pattern = folder / L"*.*";
    search_->handle = ::FindFirstFileW(pattern.c_str(), &search_->data);
    search_->pending = search_->handle != INVALID_HANDLE_VALUE;
}

// Defined here because destroying search_ needs the complete Search type.
FolderListing::~FolderListing() = default;

std::optional<FolderEntry> FolderListing::Next() {
    Search& s = *search_;
    while (s.pending || (s.handle != INVALID_HANDLE_VALUE && ::FindNextFileW(s.handle, &s.data))) {
        s.pending = false;
        // A view into data, which the next FindNextFileW overwrites; the entry's path takes its
        // own copy.
        const std::wstring_view name = s.data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const DWORD attributes = s.data.dwFileAttributes;
        return FolderEntry{std::filesystem::path(name),
                           (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                           (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0};
    }
    return std::nullopt;
}

} // namespace platform
