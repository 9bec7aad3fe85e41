/*
 * Runs RegisterComponents over folder trees built in a temporary workspace and compares what the
 * components recorded with what a depth-first walk should meet. A good component writes its own
 * path as a line of a log file that it finds through an environment variable, so the log shows
 * both which components ran and in what order. The expected order is computed from the live file
 * system, because directory listings are unsorted. Failing components are checked through the
 * InstallerError they raise and, for a file that is no library, through the log of what ran before
 * it.
 */
#include "InstallerError.h"
#include "ShellIntegration.h"
#include "ShellTestSupport.h"
#include "TempWorkspace.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// A workspace whose good components log their registration into it.
class RegisterComponentsTest : public testing::Test {
protected:
    TempWorkspace workspace;
    const QString root = workspace.file(QStringLiteral("Modules/"));
    const QString logFile = workspace.file(QStringLiteral("registered.log"));
    // Members are initialised in declaration order, so this must stay below logFile, and logFile
    // below workspace.
    ScopedEnvironment log{"BELMORA_TEST_REGISTRATION_LOG", logFile.toUtf8()};

    void Good(const QString& relative) { CopyFile(BELMORA_TEST_COMPONENT_GOOD, root + relative); }
    QStringList Registered() const {
        // Nothing creates the log until a component registers, so a missing file means an empty
        // list and not a failed test.
        if (!QFile::exists(logFile))
            return {};
        return QString::fromUtf8(ReadFileBytes(logFile)).split(u'\n', Qt::SkipEmptyParts);
    }
    QStringList Paths(const QStringList& relatives) const {
        QStringList paths;
        for (const auto& relative : relatives)
            paths += root + relative;
        return paths;
    }
};

// The .OCX files in the order a depth-first walk over Qt's own unsorted
// listing (the file system's order) meets them, hidden entries left out.
QStringList DepthFirstOrder(const QString& folder) {
    QStringList order;
    // Without QDir::Hidden the listing leaves out dot entries. The iterator is not asked for
    // subfolders: the recursion below places a folder's content exactly where the folder itself is
    // met.
    QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo entry = entries.fileInfo();
        // The folder check comes first, so a folder named x.ocx is entered and not listed as a
        // component. isDir() also holds for a link to a folder, so call this helper only on trees
        // without a link back into themselves.
        if (entry.isDir())
            order += DepthFirstOrder(folder + entry.fileName() + u'/');
        else if (entry.fileName().toUpper().endsWith(u".OCX"))
            order += folder + entry.fileName();
    }
    return order;
}

TEST_F(RegisterComponentsTest, RegistersEveryComponentDepthFirst) {
    // The list covers the extension in several spellings, nested folders and a folder that itself
    // ends in .ocx. Its own order carries no meaning.
    const QStringList registered = {
        QStringLiteral("top.OCX"),          QStringLiteral("grid.ocx"),
        QStringLiteral("x.ocx/inner.OCX"),  QStringLiteral("sub/a.OCX"),
        QStringLiteral("sub/deeper/b.Ocx"), QStringLiteral("sub/deeper/deepest/c.OCX"),
        QStringLiteral("sub/zz.OCX")};
    for (const auto& relative : registered)
        Good(relative);
    // Each name is left out for one reason: a different ending, a hidden file, or a plain file
    // inside a hidden folder, at the top and further down.
    for (const auto* skipped : {"readme.ocx.txt", ".hidden.OCX", ".cache/cached.OCX",
                                "sub/.hidden/d.OCX", "sub/deeper/.e.ocx"})
        Good(QString::fromUtf8(skipped));
    WriteFileBytes(root + QStringLiteral("notes.txt"), "not a component");

    RegisterComponents(root);

    const QStringList log = Registered();
    const QStringList expected = Paths(registered);
    // The set comparison names missing or extra components whatever the order. The size check
    // catches one registered twice, which a set would hide, and the last check fixes the order.
    EXPECT_EQ(QSet<QString>(log.begin(), log.end()),
              QSet<QString>(expected.begin(), expected.end()));
    EXPECT_EQ(log.size(), expected.size());
    EXPECT_EQ(log, DepthFirstOrder(root));
}

TEST_F(RegisterComponentsTest, WalksAFolderLinkedIntoItsOwnTreeOnce) {
    Good(QStringLiteral("a.OCX"));
    QDir().mkpath(root + QStringLiteral("sub"));
    // The link makes root/sub/loop/sub/loop/... endless. Entering it even once would register
    // a.OCX a second time.
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("sub/loop")));

    RegisterComponents(root);

    EXPECT_EQ(Registered(), Paths({QStringLiteral("a.OCX")}));
}

TEST_F(RegisterComponentsTest, AMissingFolderHasNothingToRegister) {
    EXPECT_NO_THROW(RegisterComponents(workspace.file(QStringLiteral("absent/"))));
    EXPECT_TRUE(Registered().isEmpty());
}

TEST_F(RegisterComponentsTest, AFileThatIsNoLibraryStopsTheSweep) {
    // The directory order decides how many of these come before the bad file, so the test must
    // hold for any position of it.
    for (const auto* name : {"a.OCX", "b.OCX", "c.OCX", "d.OCX", "sub/e.OCX"})
        Good(QString::fromUtf8(name));
    const QString bad = root + QStringLiteral("bad.OCX");
    WriteFileBytes(bad, "this is text, not a library\n");
    // The loader's own words for this file, asked for directly.
    ASSERT_EQ(dlopen(bad.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL), nullptr);
    // dlerror() describes the latest failure and clears it, so it is read before any other loader
    // call.
    const QString loaderText = QString::fromUtf8(dlerror());

    try {
        RegisterComponents(root);
        FAIL() << "no error";
    } catch (const InstallerError& e) {
        // The loader's reason, then the path once.
        const QString reason = loaderText.mid(loaderText.indexOf(QStringLiteral(": ")) + 2);
        // The loader's text has the form "path: reason". Cutting after the first ": " leaves the
        // reason, and the path is then expected once, at the end.
        EXPECT_EQ(e.message(), reason + QStringLiteral(": ") + bad);
        EXPECT_EQ(e.message().count(bad), 1);
    }
    const QStringList order = DepthFirstOrder(root);
    // For an order of a, c, bad, b the log must hold a and c. If the bad file comes first, both
    // sides are empty.
    EXPECT_EQ(Registered(), order.mid(0, order.indexOf(bad)));
}

struct FaultCase {
    const char* name;
    const char* library;
    const char* messageStart; // empty: the loader's text, which names the missing export
};

class RegisterFaultTest : public RegisterComponentsTest,
                          public testing::WithParamInterface<FaultCase> {};

TEST_P(RegisterFaultTest, RaisesWithThePath) {
    const QString file = root + QStringLiteral("deep/fault.OCX");
    CopyFile(QString::fromUtf8(GetParam().library), file);
    try {
        RegisterComponents(root);
        FAIL() << "no error";
    } catch (const InstallerError& e) {
        // startsWith() accepts any message when the expected start is empty, so that case rests on
        // the export's name checked below.
        EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(GetParam().messageStart)))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("DllRegisterServer")));
        EXPECT_TRUE(e.message().endsWith(QStringLiteral(": ") + file));
        EXPECT_EQ(e.message().count(file), 1) << e.message().toStdString();
    }
}

// The lambda makes each case's name part of the test name, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Components, RegisterFaultTest,
    testing::Values(FaultCase{"ExportMissing", BELMORA_TEST_COMPONENT_EXPORTLESS, ""},
                    FaultCase{"RegistrationFails", BELMORA_TEST_COMPONENT_FAILING,
                              "DllRegisterServer failed with 0x80004005"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
