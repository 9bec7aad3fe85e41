/*
 * Walks one folder with opendir and readdir, handing out an entry per call to Next until it
 * returns nullopt. A folder that cannot be opened leaves the stream null and so reads as an empty
 * one.
 */
#include "FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>

namespace platform {

struct FolderListing::Search {
    struct Closer {
        void operator()(DIR* dir) const noexcept { ::closedir(dir); }
    };
    std::unique_ptr<DIR, Closer> dir;
};

FolderListing::FolderListing(const std::filesystem::path& folder)
    : search_(std::make_unique<Search>()) {
    search_->dir.reset(::opendir(folder.c_str()));
}

FolderListing::~FolderListing() = default;

std::optional<FolderEntry> FolderListing::Next() {
    while (const dirent* entry = search_->dir ? ::readdir(search_->dir.get()) : nullptr) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // The type from the listing saves a stat for ordinary entries.
        bool isFolder = entry->d_type == DT_DIR;
        // Links and file systems without a type in the listing need a look at the entry itself.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            // Flags of 0 follow links: a link to a folder counts as a folder, a dangling one does
            // not.
            struct stat info {};
            isFolder = ::fstatat(::dirfd(search_->dir.get()), entry->d_name, &info, 0) == 0 &&
                       S_ISDIR(info.st_mode);
        }
        return FolderEntry{std::filesystem::path(name), isFolder, name.starts_with('.')};
    }
    return std::nullopt;
}

} // namespace platform
