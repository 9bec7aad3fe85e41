/*
 * Walks a folder tree and registers the files whose names pass IsComponentName. RegisterBelow
 * calls itself for subfolders and hands down one set, open, which holds the folders on the current
 * path. Nothing here catches what RegisterComponentFile throws, so the first failure unwinds the
 * whole walk.
 */
#include "ComponentRegistration.h"
#include "FolderListing.h"

#include <set>

namespace fs = std::filesystem;

namespace platform {
namespace {

bool IsComponentName(const fs::path& name) {
    const auto& text = name.native();
    constexpr char extension[] = ".OCX";
    // The terminating zero is left out, so this is 4.
    constexpr std::size_t length = sizeof extension - 1;
    if (text.size() < length)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        auto c = text[text.size() - length + i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<decltype(c)>(c - 'a' + 'A');
        if (c != static_cast<decltype(c)>(extension[i]))
            return false;
    }
    return true;
}

bool StartsWithDot(const fs::path& name) {
    return !name.native().empty() && name.native().front() == '.';
}

void RegisterBelow(const fs::path& folder, std::set<fs::path>& open) {
    // A folder linked into its own tree would otherwise be walked for ever.
    std::error_code ec;
    fs::path identity = fs::canonical(folder, ec);
    // A folder that cannot be resolved is still tracked, under the path it was reached by.
    if (ec)
        identity = folder;
    if (!open.insert(identity).second)
        return;
    FolderListing listing(folder);
    while (const auto entry = listing.Next()) {
        if (entry->Hidden)
            continue;
        if (entry->IsFolder) {
            if (!StartsWithDot(entry->Name))
                RegisterBelow(folder / entry->Name, open);
        } else if (IsComponentName(entry->Name)) {
            RegisterComponentFile(folder / entry->Name);
        }
    }
    // Leaves only the folders still being walked in the set, so one reached again through a link
    // elsewhere is walked again.
    open.erase(identity);
}

} // namespace

void RegisterComponentsIn(const fs::path& folder) {
    std::set<fs::path> open;
    RegisterBelow(folder, open);
}

} // namespace platform
