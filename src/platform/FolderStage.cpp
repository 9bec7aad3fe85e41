#include "FolderStageImpl.h"
#include "StageNames.h"
#include "Utf8.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {
namespace {

// Moves written to the journal together: one write, not one per entry.
constexpr std::size_t MovesPerRecord = 512;

// Makes the folders up to `base` that are missing, each written down first,
// so that putting the run back removes them again.
const std::string& MadeFolders(const std::string& base, InstallJournal& journal) {
    std::deque<fs::path> missing;
    std::error_code ec;
    for (fs::path at = PathFromUtf8(base); !at.empty() && !fs::exists(at, ec);
         at = at.parent_path()) {
        missing.push_front(at);
        if (at == at.parent_path())
            break;
    }
    for (const fs::path& folder : missing) {
        journal.FolderMade(folder);
        if (!fs::create_directory(folder, ec) && ec && !fs::is_directory(folder))
            throw std::system_error(ec, "Cannot create folder " + base);
    }
    return base;
}

} // namespace

std::pair<std::string_view, std::string_view> SplitRelative(std::string_view relative) {
    const std::size_t slash = relative.rfind('/');
    if (slash == std::string_view::npos)
        return {{}, relative};
    return {relative.substr(0, slash), relative.substr(slash + 1)};
}

std::string JoinRelative(std::string_view folder, std::string_view leaf) {
    std::string joined(folder);
    if (!joined.empty())
        joined += '/';
    joined += leaf;
    return joined;
}

FolderStage::Impl::Impl(const std::string& base, InstallJournal& journal)
    : journal(journal), tag(journal.Tag()), disk(MadeFolders(base, journal)) {}

FolderStage::Impl::Folder FolderStage::Impl::Resolve(const std::string& relative,
                                                     unsigned permissions) {
    const std::lock_guard<std::mutex> hold(lock);
    return ResolveLocked(relative, permissions);
}

FolderStage::Impl::Folder FolderStage::Impl::ResolveLocked(const std::string& relative,
                                                           unsigned permissions) {
    if (relative.empty())
        return {};
    if (const auto known = folders.find(relative); known != folders.end())
        return known->second;
    const auto [parentName, leaf] = SplitRelative(relative);
    const Folder parent = ResolveLocked(std::string(parentName), 0775);
    Folder folder;
    if (parent.staged) {
        // Inside a folder of this run's own: a file the archive put at the
        // folder's place gives way.
        folder = {JoinRelative(parent.onDisk, leaf), true};
        if (disk.KindAt(folder.onDisk, false) == StageDisk::Kind::Other)
            disk.RemoveFile(folder.onDisk);
        disk.MakeFolder(folder.onDisk, permissions);
    } else if (const auto kind = disk.KindAt(relative, true);
               kind == StageDisk::Kind::Folder || kind == StageDisk::Kind::EmptyFolder) {
        folder = {relative, false};
    } else {
        // Missing, or something else at its place, which goes aside at the
        // commit: the whole folder is staged beside it.
        if (leaf.size() > LongestStagedLeaf)
            throw std::system_error(std::make_error_code(std::errc::filename_too_long),
                                    "Cannot create folder " + relative);
        StagingInLocked(std::string(parentName));
        folder = {JoinRelative(parentName, StagedName(leaf, tag)), true};
        disk.MakeFolder(folder.onDisk, permissions);
        AddItemLocked(relative);
    }
    folders.emplace(relative, folder);
    return folder;
}

void FolderStage::Impl::StagingIn(const std::string& relative) {
    const std::lock_guard<std::mutex> hold(lock);
    StagingInLocked(relative);
}

void FolderStage::Impl::StagingInLocked(const std::string& relative) {
    if (staging.contains(relative))
        return;
    journal.StagingIn(disk.Absolute(relative));
    staging.insert(relative);
}

void FolderStage::Impl::AddItem(const std::string& relative) {
    const std::lock_guard<std::mutex> hold(lock);
    AddItemLocked(relative);
}

void FolderStage::Impl::AddItemLocked(const std::string& relative) {
    if (itemSet.insert(relative).second)
        items.push_back(relative);
}

void FolderStage::Impl::AddMoments(const std::string& relative, const FileMoments& m) {
    const std::lock_guard<std::mutex> hold(lock);
    moments.emplace_back(relative, m);
}

FolderStage::FolderStage(const std::string& base, InstallJournal& journal)
    : impl_(std::make_unique<Impl>(base, journal)) {}

FolderStage::~FolderStage() {
    if (impl_->committed)
        return;
    // An entry whose move was written down is the journal's to put back.
    for (std::size_t i = impl_->attempted; i < impl_->items.size(); ++i) {
        const auto [folder, leaf] = SplitRelative(impl_->items[i]);
        std::error_code ignored;
        fs::remove_all(impl_->disk.Absolute(JoinRelative(folder, StagedName(leaf, impl_->tag))),
                       ignored);
    }
}

namespace {

void MoveIn(FolderStage::Impl& s, const JournalMove& move) {
    const std::string& item = move.item;
    const auto [folder, leaf] = SplitRelative(item);
    const std::string staged = JoinRelative(folder, StagedName(leaf, s.tag));
    const std::string failure = "Cannot move " + item + " into place";
    if (!move.replacing) {
        if (s.disk.MoveIn(staged, item, failure))
            return;
        if (s.disk.KindAt(item, false) == StageDisk::Kind::Folder) {
            s.journal.Keeping(item);
            throw std::system_error(std::make_error_code(std::errc::directory_not_empty),
                                    "Cannot replace " + item);
        }
        s.journal.SettingAside(item);
    }
    // A copy aside already is what was there before the run (an earlier
    // archive of the run replaced it): it stays, and what took its place is
    // the run's own to replace.
    if (!s.disk.MoveIn(item, JoinRelative(folder, AsideName(leaf, s.tag)),
                       "Cannot replace " + item)) {
        s.disk.Replace(staged, item, failure);
        return;
    }
    s.disk.Move(staged, item, failure);
}

} // namespace

void FolderStage::Commit() {
    Impl& s = *impl_;
    const std::lock_guard<std::mutex> hold(s.lock);
    s.journal.MovingIn(s.disk.Absolute({}));
    std::vector<JournalMove> batch;
    while (s.moved < s.items.size()) {
        // A file or link seen at an entry's place goes aside without first
        // trying a move that would fail.
        batch.clear();
        const std::size_t end = std::min(s.items.size(), s.moved + MovesPerRecord);
        for (std::size_t i = s.moved; i < end; ++i)
            batch.push_back(
                {s.items[i], s.disk.KindAt(s.items[i], false) == StageDisk::Kind::Other});
        s.journal.Moving(batch);
        s.attempted = end;
        for (const JournalMove& move : batch) {
            MoveIn(s, move);
            ++s.moved;
        }
    }
    // Moving entries in changed their folders' times.
    std::sort(s.moments.begin(), s.moments.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [relative, m] : s.moments)
        s.disk.SetFolderMoments(relative, m);
    s.committed = true;
}

std::size_t FolderStage::Moved() const {
    return impl_->moved;
}

} // namespace platform
