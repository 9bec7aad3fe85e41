#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Helpers for the platform layer's tests, on POSIX and on Windows alike (no Qt).

// A fresh folder for one test, removed afterwards, with an empty work()
// folder inside. On POSIX the user's folders the layer looks at ($HOME with
// its Desktop, $XDG_CONFIG_HOME) point into it for the test's lifetime.
class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& work() const { return work_; }
    // The number of entries in work().
    std::size_t WorkEntries() const;

private:
    std::filesystem::path path_;
    std::filesystem::path work_;
    struct SavedVariable;
    std::vector<SavedVariable> saved_;
};

// Sets an environment variable of the process (the one programs it starts
// inherit) for its lifetime and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const std::u16string& name, const std::optional<std::u16string>& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::u16string name_;
    std::optional<std::u16string> old_;
};

std::optional<std::u16string> Variable(const std::u16string& name);

// The search path variable's name: "Path" on Windows, "PATH" here.
std::u16string SearchPathVariable();

// A path made from UTF-16 text, and back.
std::filesystem::path PathOf(std::u16string_view text);
std::u16string TextOf(const std::filesystem::path& path);

std::string ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::string& bytes);
// Copies file to to, making the folders on the way; replaces an existing one.
void CopyInto(const std::filesystem::path& file, const std::filesystem::path& to);
// Gives file the hidden attribute (Windows) or renames it to start with a
// dot (POSIX); returns its path afterwards.
std::filesystem::path MakeHidden(const std::filesystem::path& file);

// A program or library built beside the test program: "name.exe"/"name.dll"
// on Windows, "name"/"name.so" here.
std::filesystem::path HelperProgram(const std::string& name);
std::filesystem::path HelperLibrary(const std::string& name);

// A helper program running while the object lives; ended at once, as a
// crash ends a program, by Kill or at destruction.
class RunningHelper {
public:
    RunningHelper(const std::filesystem::path& program, const std::vector<std::string>& words);
    ~RunningHelper();
    RunningHelper(const RunningHelper&) = delete;
    RunningHelper& operator=(const RunningHelper&) = delete;
    // Ends it outright and waits until it is gone.
    void Kill();

private:
#ifdef _WIN32
    void* process_ = nullptr;
#else
    int pid_ = -1;
#endif
};

// How long a helper program may take to say something. Under Wine a program
// takes a while to come up; the wait is only a bound.
inline constexpr std::chrono::seconds HelperStartWait{30};

// The lines of a file that another program renames into place, once it is
// there; nullopt when it did not come within the wait.
std::optional<std::vector<std::string>> WaitForLines(const std::filesystem::path& file,
                                                     std::chrono::milliseconds wait);

// Registry tests write HKEY_CURRENT_USER\Software\Belmora: on Windows only
// where the registry is a throw-away one (BELMORA_SCRATCH_REGISTRY=1, as in
// the Wine test stage), so that a developer's own settings are never touched.
bool RegistryTestsAllowed();
// Removes Software\Belmora from both roots (Windows; the POSIX store lies in
// the test's folder).
void ClearTestRegistry();
