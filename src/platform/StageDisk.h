#pragma once

#include "FolderWriter.h"

#include <filesystem>
#include <memory>
#include <string>

namespace platform {

// What staging asks of the file system, by names relative to a base folder
// ('/' between components): the few calls that differ between systems.
// Failures throw std::system_error naming the step and the system's reason.
class StageDisk {
public:
    // Throws when `base`, an existing folder, cannot be opened.
    explicit StageDisk(const std::string& base);
    ~StageDisk();
    StageDisk(const StageDisk&) = delete;
    StageDisk& operator=(const StageDisk&) = delete;

    enum class Kind { Missing, Folder, EmptyFolder, Other };
    // What is at `relative`. With follow, a link to a folder is a folder
    // (never told empty).
    Kind KindAt(const std::string& relative, bool follow) const;
    // Makes the folder; false when one was there already.
    bool MakeFolder(const std::string& relative, unsigned permissions);
    // Removes the file or link at `relative`.
    void RemoveFile(const std::string& relative);
    // Moves `from` to `to` unless something is at `to`: false then.
    // `failure` names the step.
    bool MoveIn(const std::string& from, const std::string& to, const std::string& failure);
    // Moves `from` to the free place `to`; `failure` names the step.
    void Move(const std::string& from, const std::string& to, const std::string& failure);
    // Moves `from` to `to` in one step, replacing what is there.
    void Replace(const std::string& from, const std::string& to, const std::string& failure);
    void SetFolderMoments(const std::string& relative, const FileMoments& moments);
    std::filesystem::path Absolute(const std::string& relative) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
