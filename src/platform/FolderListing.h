#pragma once

#include <filesystem>
#include <memory>
#include <optional>

namespace platform {

struct FolderEntry {
    std::filesystem::path Name;
    bool IsFolder = false;
    bool Hidden = false; // a name starting with "." here; the hidden or system attribute on Windows
};

// The entries of one folder in the order the file system keeps them, without
// "." and "..". The search stays open for the object's lifetime; a folder
// that cannot be opened lists as empty, as a search that finds nothing.
class FolderListing {
public:
    explicit FolderListing(const std::filesystem::path& folder);
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    // The next entry; nothing once the folder is exhausted.
    std::optional<FolderEntry> Next();

private:
    struct Search;
    std::unique_ptr<Search> search_;
};

} // namespace platform
