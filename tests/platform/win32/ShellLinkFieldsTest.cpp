/*
 * Saves shortcuts with platform::SaveShellLink and reads them back through the shell's own link
 * object, so that the checks see what Windows sees. The fixture opens COM before a test, which
 * Load depends on, and afterwards removes the link and closes COM. One test compares the fields
 * one by one; the other covers a working folder derived from the target.
 */
#include "PlatformTestSupport.h"
#include "ShellLink.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>

namespace fs = std::filesystem;

namespace {

// What the shell reads back from a saved link, through its own link object.
struct LoadedLink {
    std::wstring target, arguments, workingDir, description, iconLocation;
    // Neither start value is one the tests expect, so a link that failed to load cannot pass for a
    // good one.
    int iconIndex = -1;
    int showCommand = 0;
};

LoadedLink Load(const fs::path& file) {
    LoadedLink loaded;
    IShellLinkW* link = nullptr;
    IPersistFile* persist = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(&link)),
              S_OK);
    if (!link)
        return loaded;
    // The new link object is empty until IPersistFile::Load fills it, so the getters may run only
    // after that.
    if (link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)) == S_OK &&
        persist->Load(file.c_str(), STGM_READ) == S_OK) {
        wchar_t text[1024] = {};
        // SLGP_RAWPATH gives the path as stored, even for a target that does not exist; the tests
        // never create the program file.
        link->GetPath(text, 1024, nullptr, SLGP_RAWPATH);
        loaded.target = text;
        link->GetArguments(text, 1024);
        loaded.arguments = text;
        link->GetWorkingDirectory(text, 1024);
        loaded.workingDir = text;
        link->GetDescription(text, 1024);
        loaded.description = text;
        link->GetIconLocation(text, 1024, &loaded.iconIndex);
        loaded.iconLocation = text;
        link->GetShowCmd(&loaded.showCommand);
    } else {
        ADD_FAILURE() << "the link does not load";
    }
    // QueryInterface took a reference of its own, so both pointers are released; persist is null
    // if it failed.
    if (persist)
        persist->Release();
    link->Release();
    return loaded;
}

class WindowsLinkFields : public testing::Test {
protected:
    void SetUp() override {
        // SUCCEEDED also accepts S_FALSE, for a thread where COM is already open; that call too
        // needs its CoUninitialize.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    }
    void TearDown() override {
        std::error_code ignored;
        // The link lies outside the test folder, so TestFolder does not remove it. With the error
        // code a link that was never saved does not throw.
        fs::remove(link, ignored);
        CoUninitialize();
    }

    TestFolder temp;
    // Members are initialised in the order they are declared, so temp must stay above this line.
    const fs::path install = temp.work() / L"kelo_ERP8 설치";
    const fs::path link = platform::SpecialFolderPath(0) / L"kelo_ERP 필드.lnk";
};

TEST_F(WindowsLinkFields, EveryFieldComesBackFromTheShell) {
    fs::create_directories(install);
    platform::ShellLink erp;
    // The quotes and the trailing blank have to survive the round trip unchanged.
    erp.Arguments = u"\"RUN\" \"kelo_ERP.EXE\" ";
    erp.Description = u"본사 ERP";
    erp.Target = install / L"kelo_Update.EXE";
    erp.IconLocation = install / L"icons.dll";
    erp.IconIndex = 3;
    erp.ShowCommand = SW_SHOWNORMAL;
    erp.WorkingDir = install;

    ASSERT_TRUE(platform::SaveShellLink(erp, link));

    const LoadedLink loaded = Load(link);
    EXPECT_EQ(loaded.target, erp.Target.native());
    EXPECT_EQ(loaded.arguments, L"\"RUN\" \"kelo_ERP.EXE\" ");
    EXPECT_EQ(loaded.workingDir, install.native());
    EXPECT_EQ(loaded.description, L"본사 ERP");
    EXPECT_EQ(loaded.iconLocation, erp.IconLocation.native());
    EXPECT_EQ(loaded.iconIndex, 3);
    EXPECT_EQ(loaded.showCommand, SW_SHOWNORMAL);
}

TEST_F(WindowsLinkFields, AnEmptyWorkingFolderIsTheTargetsFolder) {
    // What CreateShellLink does with an empty working folder before it saves.
    const std::wstring target = install.native() + L"\\kelo_CtiUpdate.EXE";
    platform::ShellLink cti;
    cti.Target = target;
    // FolderPart keeps the final backslash, as the check of cti.WorkingDir below expects.
    cti.WorkingDir = PathOf(platform::FolderPart(TextOf(cti.Target)));

    ASSERT_TRUE(platform::SaveShellLink(cti, link));

    EXPECT_EQ(cti.WorkingDir.native(), install.native() + L"\\");
    const LoadedLink loaded = Load(link);
    EXPECT_EQ(loaded.target, target);
    // lexically_normal keeps a trailing backslash, so the shell must have kept it as well.
    EXPECT_EQ(fs::path(loaded.workingDir).lexically_normal(),
              fs::path(install.native() + L"\\").lexically_normal());
}

} // namespace
