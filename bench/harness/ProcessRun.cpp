/*
 * Runs stages of pipelines as child processes and measures them with a steady clock. RunStages
 * opens an error file per command, then for each stage starts every command through Spawn, links
 * neighbours with pipes, and waits for all of them before the next stage. Environment and CStrings
 * build the arrays posix_spawn takes. A failure anywhere ends the whole process through qFatal, so
 * a returned outcome means that every command exited with 0.
 */
#include "ProcessRun.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryFile>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

namespace {

// NUL-terminated arrays for posix_spawn that own their strings.
class CStrings {
public:
    void add(QByteArray text) { texts_.push_back(std::move(text)); }
    // Rebuilds the pointers on each call. They hold only while this object lives and no text is
    // added.
    char** get() {
        pointers_.clear();
        for (QByteArray& t : texts_)
            pointers_.push_back(t.data());
        pointers_.push_back(nullptr);
        return pointers_.data();
    }

private:
    std::vector<QByteArray> texts_;
    std::vector<char*> pointers_;
};

CStrings Environment(const QStringList& extra) {
    CStrings env;
    QList<QByteArray> names;
    // The name keeps its '=', so that replacing HOME does not also drop a variable such as
    // HOMEDIR.
    for (const QString& e : extra)
        names << e.section(u'=', 0, 0).toLocal8Bit() + '=';
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        bool replaced = false;
        for (const QByteArray& name : names)
            replaced = replaced || entry.startsWith(name);
        // Inherited entries that `extra` sets are left out, else the child would get the name
        // twice.
        if (!replaced)
            env.add(entry);
    }
    for (const QString& e : extra)
        env.add(e.toLocal8Bit());
    return env;
}

struct Started {
    pid_t pid = -1;
    QString what;
    QTemporaryFile* errors = nullptr;
};

// Starts one command without waiting for it. A negative `input` or `output` means /dev/null; the
// caller keeps ownership of both descriptors and of `errors`, which must outlive the wait.
Started Spawn(const Command& command, QTemporaryFile* errors, int input, int output) {
    Started started;
    started.what = command.argv.join(u' ');
    started.errors = errors;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&actions, output, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Errors go to a file, not a pipe: nobody has to read along, so a child with much to say
    // cannot block.
    posix_spawn_file_actions_adddup2(&actions, started.errors->handle(), 2);
    const QByteArray folder = command.folder.toLocal8Bit();
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    CStrings argv;
    for (const QString& a : command.argv)
        argv.add(a.toLocal8Bit());
    CStrings env = Environment(command.environment);
    char** args = argv.get();
    // The error number is the return value; errno is not used.
    const int error = posix_spawnp(&started.pid, args[0], &actions, nullptr, args, env.get());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        qFatal("cannot start %s: %s", qPrintable(started.what), strerror(error));
    return started;
}

} // namespace

RunOutcome RunStages(const std::vector<Stage>& stages) {
    RunOutcome outcome;
    bool first = true;
    // Made before the clock starts: the same for every contender.
    std::vector<std::unique_ptr<QTemporaryFile>> errorFiles;
    for (const Stage& stage : stages)
        for (const Pipeline& pipeline : stage)
            for (std::size_t i = 0; i < pipeline.size(); ++i) {
                errorFiles.push_back(std::make_unique<QTemporaryFile>());
                if (!errorFiles.back()->open())
                    qFatal("no temporary file for the error output");
            }
    std::size_t nextErrors = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (const Stage& stage : stages) {
        std::vector<Started> running;
        for (const Pipeline& pipeline : stage) {
            int input = -1;
            for (std::size_t i = 0; i < pipeline.size(); ++i) {
                int ends[2] = {-1, -1};
                // The last command gets no pipe, so its output is discarded. Close-on-exec keeps
                // the pipe ends out of other children; the copies dup2 makes as 0 and 1 stay open.
                if (i + 1 < pipeline.size() && ::pipe2(ends, O_CLOEXEC) != 0)
                    qFatal("no pipe");
                running.push_back(
                    Spawn(pipeline[i], errorFiles[nextErrors++].get(), input, ends[1]));
                // Our copies must go once the child has its own: while a write end is open here,
                // the reader never sees the end of its input and the wait below would hang.
                if (input >= 0)
                    ::close(input);
                if (ends[1] >= 0)
                    ::close(ends[1]);
                input = ends[0];
            }
        }
        // Waiting in start order is enough: a child that ended earlier keeps its status until
        // asked for, and the stage lasts until the last one anyway.
        for (Started& s : running) {
            int status = 0;
            rusage usage{};
            if (::wait4(s.pid, &status, 0, &usage) != s.pid)
                qFatal("lost %s", qPrintable(s.what));
            // Linux gives ru_maxrss in KiB. Only the first command of the first stage counts.
            if (first)
                outcome.firstPeakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
            first = false;
            // Death by a signal is a failure too, also in the middle of a pipeline. The printed
            // status is the raw one: exit code 1 shows as 256.
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                // The child wrote through the same open file and moved its offset, so go back to
                // the start.
                s.errors->seek(0);
                qFatal("failed (status %d): %s\n%s", status, qPrintable(s.what),
                       s.errors->readAll().constData());
            }
        }
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return outcome;
}

} // namespace bench
