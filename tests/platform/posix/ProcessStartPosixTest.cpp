#include "PlatformTestSupport.h"
#include "ProcessEnvironment.h"
#include "ProcessStart.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// The updater must not hold our connections: a socket pair or a pipe that a
// library opened without close-on-exec stays ours.
TEST(ProcessStartPosix, TheProgramInheritsOnlyTheStandardDescriptors) {
    TestFolder temp;
    ScopedVariable path(SearchPathVariable(), Variable(SearchPathVariable()));
    CopyInto(HelperProgram("start_recorder"), temp.work() / "bin" / "kelo_Update.EXE");
    platform::SetProcessPath(TextOf(temp.work() / "bin"));
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);

    const bool started = platform::StartDetached("kelo_Update.EXE", u"RUN", temp.work());
    for (const int fd : {pair[0], pair[1], pipeEnds[0], pipeEnds[1]})
        ::close(fd);
    ASSERT_TRUE(started);
    ASSERT_TRUE(WaitForLines(temp.work() / "record.txt", 30s));
    EXPECT_EQ(ReadBytes(temp.work() / "descriptors.txt"), "");
}

} // namespace
