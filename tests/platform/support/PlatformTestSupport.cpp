/*
 * Gives the platform tests a throw-away folder, environment variables that are put back, helper
 * processes that can be killed, and small file helpers. On POSIX, TestFolder uses ScopedVariable
 * to move the home and config folders into itself. The Windows and POSIX halves define the same
 * functions, so tests can use them without naming the system. The environment belongs to the whole
 * process, so scoped variables of the same name must end in the reverse order of their making.
 */
#include "PlatformTestSupport.h"

#include "Utf8.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

// Owns one changed variable; destroying it puts the old value back.
struct TestFolder::SavedVariable {
    std::unique_ptr<ScopedVariable> variable;
};

TestFolder::TestFolder() {
    std::random_device random;
    const fs::path base = fs::temp_directory_path();
    // create_directory returns false for a name that is already taken, so an existing folder is
    // never adopted and another random name is tried, up to 100 times. Other errors throw at once.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const fs::path candidate = base / ("belmora-platform-" + std::to_string(random()));
        if (fs::create_directory(candidate))
            path_ = candidate;
    }
    if (path_.empty())
        throw std::runtime_error("cannot create a temporary folder");
    work_ = path_ / "work";
    fs::create_directory(work_);
#ifndef _WIN32
    // Code that looks up HOME or XDG_CONFIG_HOME finds these folders, not the user's own, until
    // the destructor runs.
    fs::create_directories(path_ / "home" / "Desktop");
    fs::create_directory(path_ / "config");
    saved_.push_back({std::make_unique<ScopedVariable>(u"HOME", TextOf(path_ / "home"))});
    saved_.push_back(
        {std::make_unique<ScopedVariable>(u"XDG_CONFIG_HOME", TextOf(path_ / "config"))});
#endif
}

TestFolder::~TestFolder() {
    // The variables go back first, so that none of them points into a removed folder. A failed
    // removal is ignored, because a destructor must not throw.
    saved_.clear();
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::size_t TestFolder::WorkEntries() const {
    // Counts direct entries only: a folder is one, whatever it holds.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(work_), {}));
}

#ifdef _WIN32

std::optional<std::u16string> Variable(const std::u16string& name) {
    const std::wstring wideName(name.begin(), name.end());
    const DWORD needed = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    // Zero with ERROR_ENVVAR_NOT_FOUND is an unset variable; zero with another error is taken as
    // set but empty.
    if (needed == 0)
        return ::GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt
                                                          : std::optional(std::u16string());
    std::wstring value(needed, L'\0');
    // The first call counted the closing zero and this one does not, so the resize cuts it off:
    // for three characters needed is 4 and the result has length 3.
    value.resize(::GetEnvironmentVariableW(wideName.c_str(), value.data(), needed));
    return std::u16string(value.begin(), value.end());
}

// A null pointer removes the variable, while an empty string is passed on as a value; the optional
// keeps the two apart.
static void SetVariable(const std::u16string& name, const std::optional<std::u16string>& value) {
    const std::wstring wideName(name.begin(), name.end());
    const std::wstring wideValue = value ? std::wstring(value->begin(), value->end()) : L"";
    ::SetEnvironmentVariableW(wideName.c_str(), value ? wideValue.c_str() : nullptr);
}

std::u16string SearchPathVariable() {
    return u"Path";
}

fs::path PathOf(std::u16string_view text) {
    return fs::path(std::wstring(text.begin(), text.end()));
}

std::u16string TextOf(const fs::path& path) {
    const std::wstring& native = path.native();
    return std::u16string(native.begin(), native.end());
}

// Hidden is an attribute here and the path stays the same, but the POSIX half renames the file, so
// callers must go on with the returned path.
fs::path MakeHidden(const fs::path& file) {
    ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN);
    return file;
}

static fs::path TestProgramFolder() {
    std::wstring name(32768, L'\0');
    // The call returns the number of characters stored, which trims the buffer to the name.
    name.resize(::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size())));
    return fs::path(name).parent_path();
}

fs::path HelperProgram(const std::string& name) {
    return TestProgramFolder() / (name + ".exe");
}

fs::path HelperLibrary(const std::string& name) {
    return TestProgramFolder() / (name + ".dll");
}

RunningHelper::RunningHelper(const fs::path& program, const std::vector<std::string>& words) {
    // The program is repeated as the first word, because the started process gets this line as it
    // stands and expects its own name there.
    std::wstring line = L"\"" + program.wstring() + L"\"";
    for (const std::string& word : words) {
        const std::u16string text = platform::FromUtf8(word);
        line += L" \"" + std::wstring(text.begin(), text.end()) + L"\"";
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant.
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &started))
        throw std::runtime_error("cannot start " + platform::PathToUtf8(program));
    ::CloseHandle(started.hThread);
    // Only the process handle is kept, for Kill; the thread handle is not needed and would leak.
    process_ = started.hProcess;
}

// Does nothing once the handle is gone, so a test may call it before the destructor does. It waits
// for the process to end, so what that held is released on return.
void RunningHelper::Kill() {
    if (!process_)
        return;
    ::TerminateProcess(process_, 137);
    ::WaitForSingleObject(process_, INFINITE);
    ::CloseHandle(process_);
    process_ = nullptr;
}

// Tests may write to the registry only if the variable is exactly 1; an unset one compares
// unequal.
bool RegistryTestsAllowed() {
    return Variable(u"BELMORA_SCRATCH_REGISTRY") == u"1";
}

// Deletes the whole tree under both roots, so callers ask RegistryTestsAllowed first. A key that
// is not there is no error.
void ClearTestRegistry() {
    for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        ::RegDeleteTreeW(root, L"Software\\Belmora");
}

#else

std::optional<std::u16string> Variable(const std::u16string& name) {
    const char* value = std::getenv(platform::ToUtf8(name).c_str());
    // Converted at once, because the pointer from getenv may go stale when a variable is changed.
    return value ? std::optional(platform::FromUtf8(value)) : std::nullopt;
}

static void SetVariable(const std::u16string& name, const std::optional<std::u16string>& value) {
    // The last argument of setenv lets it replace an existing value; with 0 the old one would
    // silently stay.
    if (value)
        ::setenv(platform::ToUtf8(name).c_str(), platform::ToUtf8(*value).c_str(), 1);
    else
        ::unsetenv(platform::ToUtf8(name).c_str());
}

std::u16string SearchPathVariable() {
    return u"PATH";
}

fs::path PathOf(std::u16string_view text) {
    return fs::path(platform::ToUtf8(text));
}

std::u16string TextOf(const fs::path& path) {
    return platform::FromUtf8(path.native());
}

// A leading dot hides a file here, so it is renamed: Log.txt becomes .Log.txt and the old path no
// longer exists.
fs::path MakeHidden(const fs::path& file) {
    const fs::path hidden = file.parent_path() / ("." + file.filename().native());
    fs::rename(file, hidden);
    return hidden;
}

static fs::path TestProgramFolder() {
    // This link names the running program, so helpers are found beside it whatever the current
    // folder is.
    return fs::read_symlink("/proc/self/exe").parent_path();
}

fs::path HelperProgram(const std::string& name) {
    return TestProgramFolder() / name;
}

fs::path HelperLibrary(const std::string& name) {
    return TestProgramFolder() / (name + ".so");
}

RunningHelper::RunningHelper(const fs::path& program, const std::vector<std::string>& words) {
    // Owns the text that the pointers below refer to. It must be complete before they are taken,
    // since growing it could move the strings, and it must live until the spawn returns.
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), words.begin(), words.end());
    std::vector<char*> pointers;
    for (std::string& word : argv)
        pointers.push_back(word.data());
    // posix_spawn knows the end of the words only by this null pointer.
    pointers.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, pointers.data(), environ) != 0)
        throw std::runtime_error("cannot start " + program.string());
    pid_ = pid;
}

void RunningHelper::Kill() {
    if (pid_ < 0)
        return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // The child has been collected by now and its id may be given to another process, so a second
    // call must not signal it.
    pid_ = -1;
}

// Keys are files below the config folder on POSIX, which TestFolder moves into itself, so no
// permission is needed and ClearTestRegistry has nothing to do.
bool RegistryTestsAllowed() {
    return true;
}

void ClearTestRegistry() {}

#endif

RunningHelper::~RunningHelper() {
    Kill();
}

// The old value is read before the body sets the new one. An absent value unsets the variable for
// the time being, and a variable that was unset before is unset again at the end.
ScopedVariable::ScopedVariable(const std::u16string& name,
                               const std::optional<std::u16string>& value)
    : name_(name), old_(Variable(name)) {
    SetVariable(name, value);
}

ScopedVariable::~ScopedVariable() {
    SetVariable(name_, old_);
}

std::string ReadBytes(const fs::path& file) {
    // Binary mode keeps line ends as they are on Windows too, so tests can compare exact bytes.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + platform::PathToUtf8(file));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + platform::PathToUtf8(file));
}

void CopyInto(const fs::path& file, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(file, to, fs::copy_options::overwrite_existing);
}

// Looks every 10 ms until the file exists and can be read, and returns its lines, or nothing when
// the wait runs out. The first successful read is final, so the writer has to rename a finished
// file into place. An empty file gives an empty list, not a timeout.
std::optional<std::vector<std::string>> WaitForLines(const fs::path& file,
                                                     std::chrono::milliseconds wait) {
    const auto step = std::chrono::milliseconds(10);
    // Only the sleeps are counted, so slow reads lengthen the real wait. A wait of 0 still looks
    // once, and one of 30 ms looks four times, at 0, 10, 20 and 30.
    for (auto waited = std::chrono::milliseconds(0); waited <= wait; waited += step) {
        std::error_code ec;
        if (fs::exists(file, ec)) {
            // Under Wine a file just renamed into place can refuse to open for
            // a moment; that is a later look, not a failure.
            std::optional<std::string> bytes;
            try {
                bytes = ReadBytes(file);
            } catch (const std::exception&) {
            }
            if (bytes) {
                std::istringstream text(*bytes);
                std::vector<std::string> lines;
                // A newline at the end makes no extra line: "a\nb\n" gives a and b.
                for (std::string line; std::getline(text, line);)
                    lines.push_back(line);
                return lines;
            }
        }
        std::this_thread::sleep_for(step);
    }
    return std::nullopt;
}
