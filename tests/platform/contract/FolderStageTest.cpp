// Staging an archive's entries and putting a run back: in this process
// after a failure, and by a later start after the run ended half way.
#include "FolderWriter.h"
#include "InstallJournal.h"
#include "PlatformTestSupport.h"
#include "Utf8.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <optional>

using platform::FolderStage;
using platform::FolderWriter;
using platform::InstallJournal;

namespace {

namespace fs = std::filesystem;

using Tree = std::map<std::string, std::string>; // relative name -> content ("/" for a folder)

// Every file and folder below `root`, hidden names included.
Tree Read(const fs::path& root) {
    Tree tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        std::string name = platform::PathToUtf8(fs::relative(it->path(), root));
        std::replace(name.begin(), name.end(), '\\', '/');
        tree[name] = it->is_directory() ? "/" : ReadBytes(it->path());
    }
    return tree;
}

void Write(const fs::path& root, const Tree& tree) {
    for (const auto& [name, content] : tree) {
        if (content == "/")
            fs::create_directories(root / PathOf(platform::FromUtf8(name)));
        else
            WriteBytes(root / PathOf(platform::FromUtf8(name)), content);
    }
}

// Version 1 of a product, as a run finds it.
const Tree Version1{
    {"Modules", "/"},
    {"Modules/Grid.OCX", "grid 1"},
    {"Modules/Charts", "/"},
    {"Modules/Charts/Chart.OCX", "chart 1"},
    {"kelo_ERP.EXE", "erp 1"},
    {"kelo_Update.ini", "[CONFIG]"},
    {"Reports", "/"},
    {"Reports/old.txt", "a file that becomes a folder"},
    {"Empty", "/"},
};

// What version 2's archive brings: replaced files, new files in old
// folders, a new folder tree, a folder where a file was and a file where an
// empty folder was.
const Tree Version2Entries{
    {"Modules/Grid.OCX", "grid 2"},
    {"Modules/Charts/Chart.OCX", "chart 2"},
    {"Modules/Charts/Pie.OCX", "pie 2"},
    {"Modules/New/Deep/x.txt", "new tree"},
    {"kelo_ERP.EXE", "erp 2"},
    {"Reports/old.txt/inner.txt", "now a folder"},
    {"Empty", "now a file"},
};

// Stages `entries` below root; commits when asked.
void Stage(FolderStage& stage, const Tree& entries) {
    FolderWriter writer(stage);
    for (const auto& [name, content] : entries) {
        writer.BeginFile(name, 0644);
        writer.Write(content.data(), content.size(), 0);
        writer.FinishFile(static_cast<std::int64_t>(content.size()), {});
    }
    writer.Close();
}

Tree Version2() {
    Tree tree = Version1;
    tree.erase("Reports/old.txt");
    tree.erase("Empty");
    for (const auto& [name, content] : Version2Entries)
        tree[name] = content;
    for (const char* folder : {"Modules/New", "Modules/New/Deep", "Reports/old.txt"})
        tree[folder].assign(1, '/'); // "/" marks a folder
    return tree;
}

class StagedInstall : public testing::Test {
protected:
    TestFolder temp;
    const fs::path drive = temp.work() / "kelo_ERP8";
    const fs::path records = temp.path() / "records";
    const std::string base = platform::PathToUtf8(drive);

    StagedInstall() {
        fs::create_directories(drive);
        Write(drive, Version1);
    }

    std::vector<platform::JournalOutcome> NextStart() const {
        return platform::FinishUnfinishedRuns(records);
    }
};

TEST_F(StagedInstall, NothingTakesItsPlaceBeforeTheCommitAndAllDoesAtIt) {
    InstallJournal journal;
    {
        FolderStage stage(base, journal);
        Stage(stage, Version2Entries);
        Tree seen = Read(drive);
        for (const auto& [name, content] : Version1)
            EXPECT_EQ(seen[name], content) << name;
        stage.Commit();
        // What was replaced waits aside until the run ends.
        EXPECT_EQ(Read(drive).count("Modules/.Grid.OCX." + journal.Tag() + ".old"), 1u);
    }
    const platform::JournalOutcome outcome = journal.Finish();
    EXPECT_EQ(Read(drive), Version2());
    EXPECT_TRUE(outcome.problems.empty());
}

TEST_F(StagedInstall, AFailedRunPutsBackEveryFileAndTakesAwayWhatItAdded) {
    InstallJournal journal;
    {
        // Two archives: the first moved in, the second staged when it fails.
        FolderStage first(base + "/Modules", journal);
        Stage(first, {{"Grid.OCX", "grid 2"}, {"Added.OCX", "added"}});
        first.Commit();
        FolderStage second(base, journal);
        Stage(second, Version2Entries);
    }
    const platform::JournalOutcome outcome = journal.RollBack();
    EXPECT_EQ(Read(drive), Version1);
    EXPECT_EQ(outcome.restored, 1u);
    EXPECT_TRUE(outcome.problems.empty());
}

// Two archives of one run that both replace a file: what was there before
// the run comes back, not what the first archive brought.
TEST_F(StagedInstall, AFileTwoArchivesReplacedGetsItsFirstContentBack) {
    InstallJournal journal;
    {
        FolderStage first(base + "/Modules", journal);
        Stage(first, {{"Grid.OCX", "grid 2"}});
        first.Commit();
        FolderStage second(base, journal);
        Stage(second, {{"Modules/Grid.OCX", "grid 3"}, {"kelo_ERP.EXE", "erp 3"}});
        second.Commit();
        EXPECT_EQ(ReadBytes(drive / "Modules" / "Grid.OCX"), "grid 3");
    }
    const platform::JournalOutcome outcome = journal.RollBack();
    EXPECT_EQ(Read(drive), Version1);
    EXPECT_TRUE(outcome.problems.empty());
}

TEST_F(StagedInstall, FoldersTheRunMadeGoWithItWhenEmpty) {
    InstallJournal journal;
    {
        FolderStage stage(base + "/Fresh/Product", journal);
        Stage(stage, {{"a.txt", "a"}});
        stage.Commit();
    }
    journal.RollBack();
    EXPECT_EQ(Read(drive), Version1);
}

// A run that ends where no code of its own runs any more (a kill, a power
// cut): the journal stays, held by no one, and the next start puts it back.
TEST_F(StagedInstall, TheNextStartPutsBackARunThatEndedHalfWay) {
    const Tree full{{"zz", "/"}, {"zz/keep.txt", "kept"}};
    Write(drive, full);
    Tree before = Version1;
    before.insert(full.begin(), full.end());
    std::string tag;
    {
        InstallJournal journal(records, {{"mark", "Y"}});
        tag = journal.Tag();
        FolderStage moved(base + "/Modules", journal);
        Stage(moved, {{"Grid.OCX", "grid 2"}, {"Charts/Pie.OCX", "pie"}});
        moved.Commit();
        // A second archive, moved in half: a folder with content stops it.
        FolderStage half(base, journal);
        Stage(half, {{"a-new.txt", "new"}, {"kelo_ERP.EXE", "erp 2"}, {"zz", "a file"}});
        EXPECT_THROW(half.Commit(), std::system_error);
        EXPECT_EQ(half.Moved(), 2u);
        // What a killed run leaves staged: the stage would remove it.
        WriteBytes(drive / (".left.txt." + tag + ".new"), "never moved");
        ASSERT_TRUE(fs::exists(records / ("run-" + tag + ".journal")));
        // Held while the run lives: a second start leaves it alone.
        EXPECT_TRUE(NextStart().empty());
    }
    // As the killed run left it (Windows lets no one read it while held).
    fs::copy_file(records / ("run-" + tag + ".journal"), temp.path() / "copy.journal");
    std::vector<platform::JournalOutcome> outcomes = NextStart();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].tag, tag);
    EXPECT_FALSE(outcomes[0].committed);
    ASSERT_EQ(outcomes[0].notes.size(), 1u);
    EXPECT_EQ(outcomes[0].notes[0].name, "mark");
    EXPECT_EQ(outcomes[0].notes[0].value, "Y");
    EXPECT_TRUE(outcomes[0].problems.empty());
    EXPECT_EQ(Read(drive), before);
    EXPECT_TRUE(fs::is_empty(records));

    // Put back a second time (a crash while it was being put back): nothing
    // more changes.
    fs::copy_file(temp.path() / "copy.journal", records / ("run-" + tag + ".journal"));
    EXPECT_EQ(NextStart().size(), 1u);
    EXPECT_EQ(Read(drive), before);
}

TEST_F(StagedInstall, TheNextStartFinishesARunThatHadCommitted) {
    {
        InstallJournal journal(records, {});
        FolderStage stage(base, journal);
        Stage(stage, Version2Entries);
        stage.Commit();
        WriteBytes(records / "ERP.manifest.new", "version 2");
        journal.ReplaceAtCommit(records / "ERP.manifest.new", records / "ERP.manifest");
        journal.Commit();
    }
    const auto outcomes = NextStart();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].committed);
    EXPECT_EQ(Read(drive), Version2());
    EXPECT_EQ(ReadBytes(records / "ERP.manifest"), "version 2");
    EXPECT_EQ(Read(records), (Tree{{"ERP.manifest", "version 2"}}));
}

// The moves are written down many at a time before the first is made: a run
// that stops before reaching some of them leaves their places as they were,
// whether put back here or by the next start.
TEST_F(StagedInstall, EntriesWrittenDownButNotMovedLeaveTheirPlacesAlone) {
    // A folder with content where a file goes stops the commit before the
    // entries after it.
    const Tree entries{
        {"Modules/Charts", "a file"}, {"Modules/Grid.OCX", "grid 2"}, {"kelo_ERP.EXE", "erp 2"}};
    for (const bool nextStart : {false, true}) {
        SCOPED_TRACE(nextStart ? "by the next start" : "in this process");
        std::optional<InstallJournal> journal;
        if (nextStart)
            journal.emplace(records, std::vector<platform::JournalNote>{});
        else
            journal.emplace();
        {
            FolderStage stage(base, *journal);
            Stage(stage, entries);
            EXPECT_THROW(stage.Commit(), std::system_error);
            EXPECT_EQ(stage.Moved(), 0u);
        }
        if (nextStart) {
            journal.reset();
            const auto outcomes = NextStart();
            ASSERT_EQ(outcomes.size(), 1u);
            EXPECT_EQ(outcomes[0].restored, 0u);
            EXPECT_TRUE(outcomes[0].problems.empty());
        } else {
            const platform::JournalOutcome outcome = journal->RollBack();
            EXPECT_EQ(outcome.restored, 0u);
            EXPECT_TRUE(outcome.problems.empty());
        }
        EXPECT_EQ(Read(drive), Version1);
    }
}

TEST_F(StagedInstall, AJournalThatCannotBeReadIsKeptAndSaidSo) {
    fs::create_directories(records);
    WriteBytes(records / "run-0000ABCD.journal", "not a journal\n");
    const auto outcomes = NextStart();
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_EQ(outcomes[0].problems.size(), 1u);
    EXPECT_NE(outcomes[0].problems[0].find("not a journal this program can read"),
              std::string::npos);
    EXPECT_EQ(Read(drive), Version1);
}

} // namespace
