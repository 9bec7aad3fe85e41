/*
 * Runs the component sweep over real helper libraries and checks which files get registered, in
 * which order, and how a failure is reported. The fixture names a log file in an environment
 * variable; the helper components write their path there when they are registered, and the tests
 * read it back. A test places libraries below the Modules folder, starts the sweep and compares
 * the log with its own list. Both sides are made canonical first, so different spellings of one
 * path compare equal.
 */
#include "ComponentRegistration.h"
#include "PlatformTestSupport.h"
#include "Utf8.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using platform::ComponentRegistrationError;

namespace {

// A Modules folder whose recording components log each registration.
class ComponentSweep : public testing::Test {
protected:
    // Members are initialized in this order: the paths are built from temp, and the variable from
    // logFile. The Modules folder itself does not exist until a test places a file in it.
    TestFolder temp;
    const fs::path root = temp.work() / "Modules";
    const fs::path logFile = temp.path() / "registered.log";
    ScopedVariable log{u"BELMORA_TEST_REGISTRATION_LOG", TextOf(logFile)};

    fs::path Place(const std::string& library, const std::u16string& relative) {
        const fs::path file = root / PathOf(relative);
        CopyInto(HelperLibrary(library), file);
        return file;
    }
    // The registered files, each as the canonical form of the path it was loaded from.
    std::vector<fs::path> Registered() const {
        std::vector<fs::path> files;
        // No log at all means that no component was registered, which is a valid result and not an
        // error.
        if (!fs::exists(logFile))
            return files;
        // Waits zero milliseconds, relying on registration being finished when the sweep returns.
        const auto lines = WaitForLines(logFile, std::chrono::milliseconds(0));
        for (const auto& line : lines.value())
            files.push_back(fs::canonical(PathOf(platform::FromUtf8(line))));
        return files;
    }
};

std::vector<fs::path> Canonical(std::vector<fs::path> files) {
    // The files must exist, as canonical throws for a missing path.
    for (auto& file : files)
        file = fs::canonical(file);
    return files;
}

template <typename T> std::vector<T> Sorted(std::vector<T> items) {
    std::ranges::sort(items);
    return items;
}

TEST_F(ComponentSweep, RegistersEveryComponentBelowTheFolder) {
    std::vector<fs::path> expected;
    // The extension counts in upper, lower or mixed case. "x.ocx" here is a folder and must be
    // entered, not loaded as a component.
    for (const auto* name : {u"top.OCX", u"grid.ocx", u"x.ocx/inner.OCX", u"sub/a.OCX",
                             u"sub/deeper/b.Ocx", u"설치 폴더/c.OCX"})
        expected.push_back(Place("good_component", name));
    // None of these may show up: an extension that is not the last one, and files below folders
    // whose names start with a dot. The hidden files and the text file that follow must be passed
    // over as well.
    for (const auto* name : {u"readme.ocx.txt", u".cache/cached.OCX", u"sub/.hidden/d.OCX"})
        Place("good_component", name);
    MakeHidden(Place("good_component", u"hidden.OCX"));
    MakeHidden(Place("good_component", u"sub/deeper/e.ocx"));
    WriteBytes(root / "notes.txt", "not a component");

    platform::RegisterComponentsIn(root);

    // Sorted, since the order of a directory listing is not specified; the next test looks at the
    // order.
    EXPECT_EQ(Sorted(Registered()), Sorted(Canonical(expected)));
}

TEST_F(ComponentSweep, ASubfolderIsSweptWhereTheListingMeetsIt) {
    // One subfolder among files: its component is registered between the
    // files the listing gives before and after it.
    const fs::path inner = Place("good_component", u"m/inner.OCX");
    std::vector<fs::path> order;
    for (const auto* name : {u"a.OCX", u"n.OCX", u"z.OCX"})
        Place("good_component", name);
    // Repeats the listing the sweep will see, with the subfolder replaced by its one component.
    // Nothing may be added to the folder after this, or the two listings could differ.
    for (const auto& entry : fs::directory_iterator(root))
        order.push_back(entry.is_directory() ? inner : entry.path());

    platform::RegisterComponentsIn(root);

    EXPECT_EQ(Registered(), Canonical(order));
}

TEST_F(ComponentSweep, AComponentIsUnregisteredByItsOwnExport) {
    const fs::path unregisteredLog = temp.path() / "unregistered.log";
    // Unregistration gets a log of its own, so the empty registration log further down proves that
    // the wrong export was not called.
    ScopedVariable unregistration{u"BELMORA_TEST_UNREGISTRATION_LOG", TextOf(unregisteredLog)};
    const fs::path grid = Place("good_component", u"설치/Grid.OCX");

    platform::UnregisterComponentFile(grid);

    const auto lines = WaitForLines(unregisteredLog, std::chrono::milliseconds(0));
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 1u);
    EXPECT_EQ(fs::canonical(PathOf(platform::FromUtf8(lines->front()))), fs::canonical(grid));
    EXPECT_TRUE(Registered().empty());
    // One without the export says so, as for registration.
    const fs::path exportless = Place("exportless_component", u"old.OCX");
    // Written as a try block instead of EXPECT_THROW because the kind of the error is checked too.
    try {
        platform::UnregisterComponentFile(exportless);
        FAIL() << "no error";
    } catch (const ComponentRegistrationError& e) {
        EXPECT_EQ(e.kind(), ComponentRegistrationError::Kind::ExportMissing);
    }
}

TEST_F(ComponentSweep, AMissingFolderHasNothingToRegister) {
    EXPECT_NO_THROW(platform::RegisterComponentsIn(temp.work() / "absent"));
    EXPECT_TRUE(Registered().empty());
}

// One way a component can fail. The name becomes the end of the test's name, so it must be unique
// and made of letters, digits or underscores.
struct FaultCase {
    const char* name;
    const char* library; // empty: a text file
    ComponentRegistrationError::Kind kind;
};

// Found by GoogleTest through the argument's type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class ComponentFault : public ComponentSweep, public testing::WithParamInterface<FaultCase> {};

TEST_P(ComponentFault, StopsTheSweepWithTheSystemTextAndThePath) {
    // The Korean folder name makes the path in the message contain characters outside ASCII.
    const fs::path file = root / PathOf(u"한글 폴더") / "fault.OCX";
    if (*GetParam().library)
        Place(GetParam().library, u"한글 폴더/fault.OCX");
    else
        WriteBytes((fs::create_directories(file.parent_path()), file), "this is text\r\n");

    try {
        platform::RegisterComponentsIn(root);
        FAIL() << "no error";
    } catch (const ComponentRegistrationError& e) {
        EXPECT_EQ(e.kind(), GetParam().kind);
        const std::string message = e.what();
        // The message is expected as the system's text, a colon and a space, then the full path.
        const std::string suffix = ": " + platform::PathToUtf8(file);
        // Must stop the test here: with a shorter message the subtraction below would wrap around
        // and substr would throw.
        ASSERT_GT(message.size(), suffix.size()) << "the system's text comes first";
        EXPECT_EQ(message.substr(message.size() - suffix.size()), suffix) << message;
        EXPECT_EQ(platform::ToUtf8(platform::FromUtf8(message)), message)
            << "valid UTF-8 throughout, the Korean folder name intact";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ComponentFault,
    testing::Values(FaultCase{"NoLibrary", "", ComponentRegistrationError::Kind::LoadFailed},
                    FaultCase{"ExportMissing", "exportless_component",
                              ComponentRegistrationError::Kind::ExportMissing},
                    FaultCase{"RegistrationFails", "failing_component",
                              ComponentRegistrationError::Kind::RegistrationFailed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComponentSweep, AFailureStopsTheSweepBeforeLaterEntries) {
    for (const auto* name : {u"a.OCX", u"b.OCX", u"c.OCX", u"d.OCX"})
        Place("good_component", name);
    const fs::path bad = root / "bad.OCX";
    WriteBytes(bad, "not a library");
    std::vector<fs::path> before;
    // Collects what the listing gives before the bad file, which is what the sweep should have
    // registered when it stops. Where the bad file falls is up to the file system; if it comes
    // first, the list and the log are both empty.
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.path() == bad)
            break;
        before.push_back(entry.path());
    }

    EXPECT_THROW(platform::RegisterComponentsIn(root), ComponentRegistrationError);

    // Components registered before the failure stay registered; the sweep does not undo them.
    EXPECT_EQ(Registered(), Canonical(before));
}

} // namespace
