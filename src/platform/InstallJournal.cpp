/*
 * Keeps a write-ahead record of what a run is about to change on the disk, and uses it to undo or
 * complete the run. The recording methods go through Impl::Record, which updates the in-memory
 * Records and then appends the same facts as lines; Parse rebuilds Records from such lines. Replay
 * works on Records from either source: RollBack reverses a run, Finish completes one that has
 * committed. MovingIn must come before Moving, SettingAside and Keeping, which act on the newest
 * section. The journal file is removed last, so a crash before that leaves it for
 * FinishUnfinishedRuns.
 */
#include "InstallJournal.h"

#include "HexDigits.h"
#include "JournalFile.h"
#include "StageNames.h"
#include "Utf8.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>
#include <unordered_set>

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr std::string_view Header = "belmora-journal 1";

// What a journal holds, in memory and, line by line, in its file.
struct Section {
    fs::path base;
    std::vector<std::string> moving; // in the order they were moved
    // Items of `moving` by the same relative name: `aside` had something at their place to keep,
    // `kept` were not moved after all, `undone` are already put back.
    std::unordered_set<std::string> aside, kept, undone;
};

// Filled by Record's changes or by Parse; both must give the same state for the same events, as
// Replay cannot tell them apart.
struct Records {
    std::string tag;
    std::vector<JournalNote> notes;
    std::vector<fs::path> made, staging;
    std::vector<Section> sections;
    // Each pair is the temporary file, then the target it replaces.
    std::vector<std::pair<fs::path, fs::path>> replacements;
    bool committed = false;
};

// Tabs and line breaks would break a line; paths may hold anything else.
std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Reverses Escape. A lone backslash at the end or an unknown letter after one gives none, which
// makes Parse reject the whole journal.
std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

std::string Line(std::string_view kind, std::string_view a, std::string_view b = {}) {
    std::string line(kind);
    line += '\t';
    line += Escape(a);
    if (!b.empty()) {
        line += '\t';
        line += Escape(b);
    }
    line += '\n';
    return line;
}

std::string PathText(const fs::path& path) {
    return PathToUtf8(path);
}

// Splits at raw tabs, which is unambiguous because Escape leaves none inside a value: "undone",
// "0" and "a/b" come back as three fields. There is at least one field, even for an empty line.
// The views point into `line` and must not outlive it.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == line.npos ? line.npos : tab - start));
        if (tab == line.npos)
            return fields;
        start = tab + 1;
    }
}

// Sections are numbered from 0 in the order of their "moving-in" lines. The whole text must be a
// number below the count read so far, so with two sections "1" is accepted, while "2" and "1x" are
// not.
std::optional<std::size_t> SectionIndex(const std::string& text, const Records& records) {
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    if (error != std::errc() || end != text.data() + text.size() ||
        index >= records.sections.size())
        return std::nullopt;
    return index;
}

// The records of a journal file; a line cut short by a crash ends them.
std::optional<Records> Parse(std::string_view text) {
    Records records;
    bool first = true;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        if (end == text.npos)
            break;
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (first) {
            // The first line is the header, a space and the eight digits of the tag, hence 9 more
            // characters: 17 + 9 = 26.
            if (!line.starts_with(Header) || line.size() != Header.size() + 9)
                return std::nullopt;
            records.tag = std::string(line.substr(Header.size() + 1));
            first = false;
            continue;
        }
        const auto fields = Fields(line);
        std::vector<std::string> values;
        for (std::size_t i = 1; i < fields.size(); ++i) {
            auto value = Unescape(fields[i]);
            if (!value)
                return std::nullopt;
            values.push_back(std::move(*value));
        }
        const std::string_view kind = fields[0];
        // A known kind with the wrong number of values falls through to the final else, so the
        // journal is rejected rather than replayed in part.
        const auto need = [&](std::size_t n) { return values.size() == n; };
        if (kind == "note" && need(2))
            records.notes.push_back({values[0], values[1]});
        else if (kind == "made" && need(1))
            records.made.push_back(PathFromUtf8(values[0]));
        else if (kind == "staging" && need(1))
            records.staging.push_back(PathFromUtf8(values[0]));
        else if (kind == "moving-in" && need(1))
            records.sections.push_back({PathFromUtf8(values[0]), {}, {}, {}, {}});
        else if (kind == "moving" && need(1) && !records.sections.empty())
            records.sections.back().moving.push_back(values[0]);
        else if (kind == "aside" && need(1) && !records.sections.empty())
            records.sections.back().aside.insert(values[0]);
        else if (kind == "kept" && need(1) && !records.sections.empty())
            records.sections.back().kept.insert(values[0]);
        else if (kind == "undone" && need(2) && SectionIndex(values[0], records))
            records.sections[*SectionIndex(values[0], records)].undone.insert(values[1]);
        else if (kind == "replace" && need(2))
            records.replacements.emplace_back(PathFromUtf8(values[0]), PathFromUtf8(values[1]));
        else if (kind == "committed" && values.empty())
            records.committed = true;
        else
            return std::nullopt;
    }
    // Without one complete line there is no tag, and without the tag the run's hidden names cannot
    // be found.
    if (first)
        return std::nullopt;
    return records;
}

// Looks at the entry itself without following a link, so a link whose target is gone still counts
// as present. An error counts as absent.
bool Present(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    return !ec && status.type() != fs::file_type::not_found;
}

// Puts a run back or finishes it, from its records. Putting back writes
// each entry done into `progress` (the journal's file, when there is one),
// so that a crash while putting back never undoes an entry twice.
class Replay {
public:
    Replay(Records& records, JournalFile* progress) : r_(records), progress_(progress) {
        outcome_.tag = r_.tag;
        outcome_.notes = r_.notes;
        outcome_.committed = r_.committed;
    }

    JournalOutcome RollBack() {
        // Newest first, for sections and for the items in them, so that each step meets the state
        // its move left behind.
        for (std::size_t s = r_.sections.size(); s-- > 0;) {
            Section& section = r_.sections[s];
            for (auto item = section.moving.rbegin(); item != section.moving.rend(); ++item) {
                // Once an item is put back its staged name is gone, and a second PutBack could
                // take what now lies at the target for the run's own and remove it.
                if (section.undone.contains(*item))
                    continue;
                PutBack(section, *item);
                section.undone.insert(*item);
                if (progress_)
                    Note(Line("undone", std::to_string(s), *item));
            }
        }
        // Before the made folders: a staged entry left in one would keep it from being empty, and
        // so from being removed.
        RemoveStaged();
        // In reverse, so that a folder recorded after its parent is removed before it and the
        // parent can become empty in turn.
        for (auto folder = r_.made.rbegin(); folder != r_.made.rend(); ++folder) {
            std::error_code ec;
            // Only when empty: anything else in it is not the run's.
            if (fs::is_directory(fs::symlink_status(*folder, ec)) && fs::is_empty(*folder, ec) &&
                fs::remove(*folder, ec))
                ++outcome_.removed;
        }
        for (const auto& [temp, target] : r_.replacements)
            Remove(temp);
        return outcome_;
    }

    JournalOutcome Finish() {
        for (const auto& [temp, target] : r_.replacements) {
            std::error_code ec;
            // After a crash in the middle of Finish the temporary file may already have its final
            // name; skipping it lets the whole of Finish run again.
            if (Present(temp))
                fs::rename(temp, target, ec);
            if (ec)
                Problem(target, ec);
        }
        // In the order of the moves, which keeps a folder's entries together.
        for (const Section& section : r_.sections)
            for (const std::string& item : section.moving)
                if (section.aside.contains(item))
                    RemoveCopy(Sibling(section.base, item, AsideName));
        RemoveStaged();
        return outcome_;
    }

private:
    using Namer = std::string (*)(std::string_view, std::string_view);

    // The hidden path beside an item's place: for "a/b/c" the folder stays base/a/b, and only the
    // leaf "c" goes through `name` together with the tag.
    fs::path Sibling(const fs::path& base, const std::string& item, Namer name) const {
        const fs::path full = base / PathFromUtf8(item);
        return full.parent_path() / PathFromUtf8(name(PathToUtf8(full.filename()), r_.tag));
    }

    void Problem(const fs::path& path, const std::error_code& ec) {
        outcome_.problems.push_back(PathText(path) + ": " + ec.message());
    }

    void Note(const std::string& line) {
        try {
            progress_->Append(line);
        } catch (const fs::filesystem_error&) {
            progress_ = nullptr; // putting back goes on; only its notes are lost
        }
    }

    // One call for a file, a link or an empty folder.
    void RemoveCopy(const fs::path& path) {
        std::error_code ec;
        fs::remove(path, ec);
        // Only a folder with entries needs the slower recursive removal. A copy that is already
        // gone sets no error, so repeating this reports nothing.
        if (ec == std::errc::directory_not_empty)
            Remove(path);
        else if (ec)
            Problem(path, ec);
    }

    // Removes a whole tree and returns how many entries went: 3 for a folder with two files.
    // Nothing there gives 0; a failure gives 0 and is added to the problems.
    std::uintmax_t Remove(const fs::path& path) {
        std::error_code ec;
        if (!Present(path))
            return 0;
        const std::uintmax_t count = fs::remove_all(path, ec);
        if (ec) {
            Problem(path, ec);
            return 0;
        }
        return count;
    }

    // An entry whose place was taken gets back what was there; one that
    // moved into a free place goes; one that never moved leaves its place
    // as it was.
    void PutBack(const Section& section, const std::string& item) {
        const fs::path target = section.base / PathFromUtf8(item);
        const fs::path staged = Sibling(section.base, item, StagedName);
        if (section.aside.contains(item)) {
            const fs::path aside = Sibling(section.base, item, AsideName);
            // "aside" is written before the move, so the copy may not exist yet. The target is
            // then still the earlier content and must not be touched.
            if (Present(aside)) {
                // Cleared first, since a rename does not replace a folder that has entries.
                Remove(target);
                std::error_code ec;
                fs::rename(aside, target, ec);
                if (ec)
                    Problem(target, ec);
                else
                    ++outcome_.restored;
            }
            Remove(staged);
        } else if (section.kept.contains(item) || Present(staged)) {
            Remove(staged);
        } else {
            // Neither aside, nor kept, nor still staged: the entry was moved into a free place, so
            // what lies there is the run's.
            outcome_.removed += Remove(target);
        }
    }

    // Entries staged and never moved: a crash or a failure before the move.
    void RemoveStaged() {
        for (const fs::path& folder : r_.staging) {
            std::error_code ec;
            // Collected before removing, because changing a folder during its iteration leaves
            // open what the iterator still returns. The search does not go into subfolders, and a
            // folder that cannot be opened is passed over without a problem.
            std::vector<fs::path> found;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
                if (IsStagedName(PathToUtf8(it->path().filename()), r_.tag))
                    found.push_back(it->path());
            for (const fs::path& path : found)
                Remove(path);
        }
    }

    Records& r_;
    JournalFile* progress_;
    JournalOutcome outcome_;
};

// Writes a random number from its lowest four bits at the right end to its highest at the left,
// keeping leading zeros: 0x2F becomes "0000002F". Parse relies on the fixed length of eight.
std::string NewTag() {
    std::random_device random;
    const unsigned value = random();
    std::string tag(8, '0');
    for (int i = 0; i < 8; ++i)
        tag[7 - i] = HexDigits[(value >> (4 * i)) & 15];
    return tag;
}

// FinishUnfinishedRuns finds journals by this prefix and suffix, so both must match the name the
// constructor builds, such as "run-0000002F.journal".
constexpr std::string_view JournalPrefix = "run-";
constexpr std::string_view JournalSuffix = ".journal";

} // namespace

struct InstallJournal::Impl {
    std::mutex lock;
    Records records;
    // Null for a journal kept in memory only, and again once End has removed the file.
    std::unique_ptr<JournalFile> file;
    bool ended = false;

    // In memory first: what this process must put back even when the file
    // could not take the line.
    template <typename Change> void Record(const std::string& line, Change&& change) {
        const std::lock_guard<std::mutex> hold(lock);
        change(records);
        if (file)
            file->Append(line);
    }

    // The caller must hold `lock`; it is not taken here because the mutex is not recursive. Comes
    // after the replay, so that the journal outlives the work it describes.
    JournalOutcome End(JournalOutcome outcome) {
        if (file) {
            if (const std::error_code ec = file->Remove())
                outcome.problems.push_back(PathText(file->path()) + ": " + ec.message());
            file.reset();
        }
        ended = true;
        return outcome;
    }
};

InstallJournal::InstallJournal() : impl_(std::make_unique<Impl>()) {
    impl_->records.tag = NewTag();
}

InstallJournal::InstallJournal(const fs::path& folder, std::vector<JournalNote> notes)
    : impl_(std::make_unique<Impl>()) {
    fs::create_directories(folder);
    for (int attempt = 0;; ++attempt) {
        impl_->records.tag = NewTag();
        const fs::path path =
            folder / PathFromUtf8(std::string(JournalPrefix) + impl_->records.tag +
                                  std::string(JournalSuffix));
        try {
            impl_->file = JournalFile::Create(path);
            break;
        } catch (const fs::filesystem_error& e) {
            // Only a name already taken is worth another tag; other errors, and the 17th collision
            // in a row, go to the caller.
            if (e.code() != std::errc::file_exists || attempt == 16)
                throw;
        }
    }
    std::string head(Header);
    head += ' ';
    head += impl_->records.tag;
    head += '\n';
    for (const JournalNote& note : notes)
        head += Line("note", note.name, note.value);
    // Header and notes go out in one write and are synced before the constructor returns, so the
    // tag is on the disk before a change is recorded.
    impl_->file->Append(head);
    impl_->file->Sync();
    impl_->records.notes = std::move(notes);
}

// Defaulted here, where Impl is a complete type, as unique_ptr needs in order to delete it.
InstallJournal::~InstallJournal() = default;

const std::string& InstallJournal::Tag() const {
    return impl_->records.tag;
}

const std::vector<JournalNote>& InstallJournal::Notes() const {
    return impl_->records.notes;
}

void InstallJournal::FolderMade(const fs::path& folder) {
    impl_->Record(Line("made", PathText(folder)), [&](Records& r) { r.made.push_back(folder); });
}

// RemoveStaged searches just the folders named here, so a folder left unrecorded would keep its
// staged entries after a crash.
void InstallJournal::StagingIn(const fs::path& folder) {
    impl_->Record(Line("staging", PathText(folder)),
                  [&](Records& r) { r.staging.push_back(folder); });
}

void InstallJournal::MovingIn(const fs::path& base) {
    impl_->Record(Line("moving-in", PathText(base)), [&](Records& r) {
        r.sections.push_back({base, {}, {}, {}, {}});
    });
    // Record has let go of the lock by now, so taking it again does not deadlock.
    const std::lock_guard<std::mutex> hold(impl_->lock);
    if (impl_->file)
        impl_->file->Sync();
}

// An item "a/b" that replaces something gives a "moving" and then an "aside" line, and the lines
// of the batch share one append. Needs an earlier MovingIn, whose section takes the items.
void InstallJournal::Moving(const std::vector<JournalMove>& moves) {
    std::string lines;
    for (const JournalMove& move : moves) {
        lines += Line("moving", move.item);
        if (move.replacing)
            lines += Line("aside", move.item);
    }
    impl_->Record(lines, [&](Records& r) {
        Section& section = r.sections.back();
        for (const JournalMove& move : moves) {
            section.moving.push_back(move.item);
            if (move.replacing)
                section.aside.insert(move.item);
        }
    });
}

void InstallJournal::SettingAside(const std::string& item) {
    impl_->Record(Line("aside", item), [&](Records& r) { r.sections.back().aside.insert(item); });
}

// Without this mark, RollBack would remove what is at the item's place once the staged copy is
// gone.
void InstallJournal::Keeping(const std::string& item) {
    impl_->Record(Line("kept", item), [&](Records& r) { r.sections.back().kept.insert(item); });
}

void InstallJournal::ReplaceAtCommit(const fs::path& temp, const fs::path& target) {
    impl_->Record(Line("replace", PathText(temp), PathText(target)),
                  [&](Records& r) { r.replacements.emplace_back(temp, target); });
}

void InstallJournal::Commit() {
    // Once this line is on the disk, the next start finishes the run instead of putting it back.
    // Parse expects the word with no values, so Line, which adds a tab, is not used.
    impl_->Record("committed\n", [](Records& r) { r.committed = true; });
    const std::lock_guard<std::mutex> hold(impl_->lock);
    if (impl_->file)
        impl_->file->Sync();
}

JournalOutcome InstallJournal::Finish() {
    const std::lock_guard<std::mutex> hold(impl_->lock);
    // No progress file: the steps of Finish skip what is already done, so they need no "undone"
    // lines.
    return impl_->End(Replay(impl_->records, nullptr).Finish());
}

JournalOutcome InstallJournal::RollBack() {
    const std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->End(Replay(impl_->records, impl_->file.get()).RollBack());
}

bool InstallJournal::Ended() const {
    return impl_->ended;
}

std::vector<JournalOutcome> FinishUnfinishedRuns(const fs::path& folder) {
    std::vector<JournalOutcome> outcomes;
    std::error_code ec;
    // Listed first, because the loop below renames and removes files in this same folder. A
    // missing folder gives an empty list and no outcomes.
    std::vector<fs::path> journals;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = PathToUtf8(it->path().filename());
        if (name.starts_with(JournalPrefix) && name.ends_with(JournalSuffix))
            journals.push_back(it->path());
    }
    std::sort(journals.begin(), journals.end());
    for (const fs::path& path : journals) {
        const std::unique_ptr<JournalFile> file = JournalFile::TakeOver(path);
        if (!file)
            continue; // a run that is still going
        // Stays empty when the file cannot be read, which is then handled like a text Parse
        // rejects.
        std::optional<Records> records;
        try {
            records = Parse(file->Read());
        } catch (const fs::filesystem_error&) {
        }
        JournalOutcome outcome;
        if (!records) {
            fs::path damaged = path;
            // The longer name no longer ends in ".journal", so later starts pass over it and it is
            // reported once.
            damaged += ".damaged";
            fs::rename(path, damaged, ec);
            outcome.problems.push_back(PathText(path) + ": not a journal this program can read" +
                                       (ec ? "" : "; kept as " + PathText(damaged)));
            outcomes.push_back(std::move(outcome));
            continue;
        }
        // Passing the file lets RollBack add its "undone" lines to the same journal, so a crash
        // during this recovery can be resumed as well.
        Replay replay(*records, file.get());
        outcome = records->committed ? replay.Finish() : replay.RollBack();
        if (const std::error_code removal = file->Remove())
            outcome.problems.push_back(PathText(path) + ": " + removal.message());
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

} // namespace platform
