// The command-line twin of the Windows window program: a console program, so
// that cmd and scripts wait for it, see its output and get its exit status.
// It installs without a window only.
#include "ExitCode.h"
#include "ProgramStart.h"

#include <cstdio>

int main(int argc, char* argv[]) {
    PrepareProcess();
    if (!HasInstallerOptions(argc, argv)) {
        std::fputs("belmora-installer-cli installs without a window and needs options; try\n"
                   "'belmora-installer-cli --help'. The window is belmora-installer.exe.\n",
                   stderr);
        return ExitBadArguments;
    }
    return RunFromCommandLine(argc, argv);
}
