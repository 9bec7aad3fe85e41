/*
 * Starts a small recorder program through the search path and reads back what it was given. The
 * program writes its working folder, its search path and then its arguments, each on a line, into
 * record.txt in the working folder. The tests set the path before the start and wait for the
 * record after it, as the program runs on its own. The rest checks the environment calls by
 * themselves.
 */
#include "ProcessStart.h"

#include "PlatformTestSupport.h"
#include "ProcessEnvironment.h"
#include "Utf8.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class ProcessStart : public testing::Test {
protected:
    TestFolder temp;
    // Given the value the variable already has, so the fixture itself changes nothing before a
    // test sets its own path.
    ScopedVariable path{SearchPathVariable(), Variable(SearchPathVariable())};
};

TEST_F(ProcessStart, TheUpdaterIsFoundOnThePathAndGetsItsWordsInItsFolder) {
    // A blank and Korean letters in the folder's name show that the search copes with both.
    const fs::path bin = temp.work() / PathOf(u"kelo_CTI 설치");
    const fs::path working = temp.work() / "work here";
    fs::create_directories(working);
    CopyInto(HelperProgram("start_recorder"), bin / "kelo_CtiUpdate.EXE");
    platform::SetProcessPath(TextOf(bin));

    ASSERT_TRUE(platform::StartDetached("kelo_CtiUpdate.EXE", u" RUN kelo_Cti.exe", working));

    const auto record = WaitForLines(working / "record.txt", HelperStartWait);
    ASSERT_TRUE(record) << "the program left no record";
    ASSERT_EQ(record->size(), 4u);
    // Compared as folders and not as text, since one folder can be spelled in several ways.
    EXPECT_TRUE(fs::equivalent(PathOf(platform::FromUtf8((*record)[0])), working));
    EXPECT_EQ((*record)[1], platform::PathToUtf8(bin)) << "it inherits the search path";
    EXPECT_EQ((*record)[2], "[RUN]");
    EXPECT_EQ((*record)[3], "[kelo_Cti.exe]");
}

TEST_F(ProcessStart, QuotedWordsKeepTheirBlanks) {
    const fs::path working = temp.work();
    CopyInto(HelperProgram("start_recorder"), temp.work() / "bin" / "kelo_Update.EXE");
    platform::SetProcessPath(TextOf(temp.work() / "bin"));

    // The quotes group words and are not passed on, and the blank at the end adds no empty
    // argument.
    ASSERT_TRUE(platform::StartDetached("kelo_Update.EXE", u"\"RUN\" \"두 단어\" ", working));

    const auto record = WaitForLines(working / "record.txt", HelperStartWait);
    ASSERT_TRUE(record);
    // The first two lines are the folder and the search path; the arguments start at the third.
    // The escaped bytes are the second argument in UTF-8.
    EXPECT_EQ(std::vector(record->begin() + 2, record->end()),
              (std::vector<std::string>{"[RUN]", "[\xEB\x91\x90 \xEB\x8B\xA8\xEC\x96\xB4]"}));
}

TEST_F(ProcessStart, AProgramThatIsNotThereIsReported) {
    platform::SetProcessPath(TextOf(temp.work()));
    EXPECT_FALSE(platform::StartDetached("belmora-absent-program.exe", u"", temp.work()));
}

TEST_F(ProcessStart, TheSearchPathIsReplacedWhole) {
    for (const std::u16string value : {u"D:\\kelo_ERP8\\", u"D:\\설치 폴더\\Modules\\", u"x"}) {
        platform::SetProcessPath(value);
        EXPECT_EQ(platform::ProcessPath(), value);
        EXPECT_EQ(Variable(SearchPathVariable()), value);
    }
}

TEST(ProcessEnvironment, ATakenVariableIsGoneFromTheEnvironment) {
    ScopedVariable secret(u"BELMORA_TAKEN", u"비밀 pw=1");
    EXPECT_EQ(platform::TakeEnvironmentVariable(u"BELMORA_TAKEN"), u"비밀 pw=1");
    EXPECT_EQ(Variable(u"BELMORA_TAKEN"), std::nullopt);
    // A second take finds no value, which differs from finding an empty one.
    EXPECT_EQ(platform::TakeEnvironmentVariable(u"BELMORA_TAKEN"), std::nullopt);
}

} // namespace
