#pragma once

#include "FolderStage.h"
#include "InstallJournal.h"
#include "StageDisk.h"

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform {

// A relative name's folder and leaf ("a/b/c" -> "a/b", "c").
std::pair<std::string_view, std::string_view> SplitRelative(std::string_view relative);
std::string JoinRelative(std::string_view folder, std::string_view leaf);

// What the writers of one stage share.
struct FolderStage::Impl {
    Impl(const std::string& base, InstallJournal& journal);

    // Where a folder lies now: at its place (it was there before), or inside
    // a folder staged as a whole, whose entries need no hidden names.
    struct Folder {
        std::string onDisk;
        bool staged = false;
    };
    // The folder `relative`, made (staged where it was missing) as needed.
    Folder Resolve(const std::string& relative, unsigned permissions);
    // Before the first hidden name goes into the existing folder `relative`.
    void StagingIn(const std::string& relative);
    // An entry staged under its hidden name beside its place.
    void AddItem(const std::string& relative);
    void AddMoments(const std::string& relative, const FileMoments& moments);

    InstallJournal& journal;
    const std::string tag;
    StageDisk disk;
    std::mutex lock;
    std::unordered_map<std::string, Folder> folders;
    std::unordered_set<std::string> staging;
    std::vector<std::string> items;
    std::unordered_set<std::string> itemSet;
    std::vector<std::pair<std::string, FileMoments>> moments;
    std::size_t moved = 0;     // entries in their places
    std::size_t attempted = 0; // entries whose move the journal holds
    bool committed = false;

private:
    Folder ResolveLocked(const std::string& relative, unsigned permissions);
    void StagingInLocked(const std::string& relative);
    void AddItemLocked(const std::string& relative);
};

} // namespace platform
