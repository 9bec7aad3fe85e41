// Registry stand-in: each key is a folder under
// $XDG_CONFIG_HOME/belmora-registry/<HKCU|HKLM>/, its values one text file
// ".values" in it, a line per value: type, name and data separated by tabs.
#include "RegistryStore.h"

#include "AsciiCase.h"
#include "AtomicFile.h"
#include "HexDigits.h"
#include "UserFolders.h"
#include "Utf8.h"
#include "WriteAccess.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace platform {

// An open key is only the path of its folder. No descriptor or lock is held, so Read and Write
// load the values file again on every call.
struct RegistryKey::Handle {
    fs::path folder;
};

namespace {

// Shares the folder with the subkeys' folders, so SplitKeyPath refuses a key component of this
// name. That check spells the name out itself and must change together with this constant.
constexpr char ValuesFileName[] = ".values";

// One line of the values file in decoded form. The text types keep their data in value.text, the
// others in value.bytes.
struct NamedValue {
    std::u16string name;
    RegistryValue value;
};

// These words are the on-disk format: SerializeLine looks them up by type, ParseLine by word.
// Changing one makes existing files unparseable, and the next Write would then set them aside as
// damaged.
constexpr std::array<std::pair<RegistryValueType, std::string_view>, 6> TypeNames{{
    {RegistryValueType::String, "sz"},
    {RegistryValueType::ExpandString, "expand_sz"},
    {RegistryValueType::MultiString, "multi_sz"},
    {RegistryValueType::Binary, "binary"},
    {RegistryValueType::DWord, "dword"},
    {RegistryValueType::QWord, "qword"},
}};

// Chooses the form of the data column, escaped UTF-8 for text and hex digits for the rest.
// SerializeLine and ParseLine both ask here, which keeps the two directions in step.
bool IsText(RegistryValueType type) {
    return type == RegistryValueType::String || type == RegistryValueType::ExpandString ||
           type == RegistryValueType::MultiString;
}

// The one comparison for key components, value names and the reserved file name, so that all of
// them treat case alike.
bool SameName(std::u16string_view a, std::u16string_view b) {
    return EqualIgnoringAsciiCase(a, b);
}

// Throws when there is no configuration folder, because joining onto an empty path would give a
// relative one and put the store in the working folder.
fs::path StoreRoot(RegistryRoot root) {
    const fs::path config = ConfigHome();
    if (config.empty())
        throw RegistryStoreError("no user folder to keep the registry store in");
    return config / "belmora-registry" / (root == RegistryRoot::LocalMachine ? "HKLM" : "HKCU");
}

// Splits at backslashes, so that Software\App gives two components. An empty path and a leading,
// trailing or doubled backslash each yield an empty component, which refuses the whole path.
std::optional<std::vector<std::u16string>> SplitKeyPath(std::u16string_view path) {
    std::vector<std::u16string> components;
    // The bound includes path.size() so that a trailing backslash is noticed: in "A\" the second
    // round starts at 2, equal to the size, and finds an empty component. After a normal last
    // component start is size + 1 and the loop ends.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find(u'\\', start), path.size());
        const std::u16string_view component = path.substr(start, end - start);
        // Each component must name exactly one folder below its parent. Dots would stay in place
        // or climb out, a slash would make two levels of one, and a NUL would cut the path short
        // in system calls.
        if (component.empty() || component == u"." || component == u".." ||
            component.find_first_of(u"/", 0) != component.npos ||
            component.find(u'\0') != component.npos || SameName(component, u".values"))
            return std::nullopt;
        components.emplace_back(component);
        start = end + 1;
    }
    return components;
}

// The existing entry of folder whose name matches component, else the
// component's own spelling.
std::optional<fs::path> ChildFolder(const fs::path& folder, std::u16string_view component) {
    // A name with no exact UTF-8 form is refused, not stored under an altered spelling that could
    // meet another key.
    const auto encoded = ToUtf8Exact(component);
    if (!encoded)
        return std::nullopt;
    // With an error code, a folder that is missing or cannot be listed gives an empty iteration
    // instead of an exception. The component's own spelling is then returned, which lets
    // RegistryWriteRefusal walk past keys that do not exist yet.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const auto name = FromUtf8Exact(entry.path().filename().native());
        if (name && SameName(*name, component))
            return entry.path();
    }
    return folder / *encoded;
}

// Escapes what would break the line format; the rest stays readable.
std::u16string Escape(std::u16string_view text) {
    // A tab (0x09) comes out as the four characters \x09 and a backslash as two, so no raw tab or
    // line break from a name or text can be taken for a separator.
    std::u16string out;
    for (const char16_t c : text) {
        if (c == u'\\')
            out += u"\\\\";
        else if (c < 0x20)
            out += {u'\\', u'x', char16_t(HexDigits[c >> 4]), char16_t(HexDigits[c & 15])};
        else
            out += c;
    }
    return out;
}

// Strict inverse of Escape: a backslash at the end, an unknown letter after one or a bad hex digit
// gives nullopt, and ParseLine then rejects the line.
std::optional<std::u16string> Unescape(std::u16string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == u'\\') {
            out += u'\\';
            ++i;
        } else if (i + 3 < text.size() && text[i + 1] == u'x') {
            const int high = HexDigitValue(text[i + 2]);
            const int low = HexDigitValue(text[i + 3]);
            if (high < 0 || low < 0)
                return std::nullopt;
            // For \x0A the digits are 0 and 10, giving 10, a line feed. Adding 3 to i and the
            // loop's own step together pass all four characters.
            out += static_cast<char16_t>(high * 16 + low);
            i += 3;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// Two digits a byte without separators. No bytes give an empty column, which ParseHexBytes reads
// back as no bytes.
std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (const std::uint8_t b : bytes)
        out += {HexDigits[b >> 4], HexDigits[b & 15]};
    return out;
}

// Reads "0aff" as 10 and 255. An odd length would leave half a byte, so the whole text is refused.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        // Where char is signed, a byte above 0x7F would be negative without the cast.
        const int high = HexDigitValue(static_cast<unsigned char>(text[i]));
        const int low = HexDigitValue(static_cast<unsigned char>(text[i + 1]));
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

// A DWord named Size with the bytes 1, 0, 0, 0 becomes dword, Size and 01000000 with tabs between.
// The bytes keep the order the caller gave them. A type outside TypeNames, or text without an
// exact UTF-8 form, gives nullopt.
std::optional<std::string> SerializeLine(const NamedValue& named) {
    const auto type = std::ranges::find(TypeNames, named.value.type,
                                        &std::pair<RegistryValueType, std::string_view>::first);
    if (type == TypeNames.end())
        return std::nullopt;
    const auto name = ToUtf8Exact(Escape(named.name));
    const auto data = IsText(named.value.type) ? ToUtf8Exact(Escape(named.value.text))
                                               : std::optional(HexBytes(named.value.bytes));
    if (!name || !data)
        return std::nullopt;
    return std::string(type->second) + '\t' + *name + '\t' + *data + '\n';
}

// The first two tabs split the line, and whatever follows the second is data. All three columns
// must decode, since a half-read value would be written back changed by the next Write.
std::optional<NamedValue> ParseLine(std::string_view line) {
    const auto tab1 = line.find('\t');
    const auto tab2 = tab1 == line.npos ? line.npos : line.find('\t', tab1 + 1);
    if (tab2 == line.npos)
        return std::nullopt;
    const auto type = std::ranges::find(TypeNames, line.substr(0, tab1),
                                        &std::pair<RegistryValueType, std::string_view>::second);
    const auto nameText = FromUtf8Exact(line.substr(tab1 + 1, tab2 - tab1 - 1));
    const std::string_view data = line.substr(tab2 + 1);
    if (type == TypeNames.end() || !nameText)
        return std::nullopt;
    const auto name = Unescape(*nameText);
    if (!name)
        return std::nullopt;
    NamedValue named{*name, {type->first, {}, {}}};
    if (IsText(type->first)) {
        const auto decoded = FromUtf8Exact(data);
        const auto text = decoded ? Unescape(*decoded) : std::nullopt;
        if (!text)
            return std::nullopt;
        named.value.text = *text;
    } else {
        const auto bytes = ParseHexBytes(data);
        if (!bytes)
            return std::nullopt;
        named.value.bytes = *bytes;
    }
    return named;
}

// The values of the key in folder; nullopt when the file cannot be read
// (with the reason) or is not in this store's format (reason left empty).
std::optional<std::vector<NamedValue>> LoadValues(const fs::path& folder,
                                                  std::error_code* reason = nullptr) {
    std::optional<std::string> content;
    try {
        content = ReadWholeFile(folder / ValuesFileName);
    } catch (const fs::filesystem_error& e) {
        if (reason)
            *reason = e.code();
        return std::nullopt;
    }
    std::vector<NamedValue> values;
    // No content counts as a key without values. The copy also owns the characters that rest
    // points into, so it must outlive the loop.
    const std::string text = content.value_or(std::string());
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        // SerializeLine ends every line with a line feed, so a last line without one means the
        // file was cut short.
        if (end == rest.npos)
            return std::nullopt;
        // One bad line rejects the whole file. Skipping it would let Write replace the file with
        // the remaining lines and lose that value for good.
        auto named = ParseLine(rest.substr(0, end));
        if (!named)
            return std::nullopt;
        values.push_back(std::move(*named));
        rest.remove_prefix(end + 1);
    }
    return values;
}

// Renames a damaged values file aside, ".values.damaged-YYYYMMDD-HHMMSS".
std::optional<fs::path> KeepAside(const fs::path& folder, std::error_code& reason) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[32] = {};
    // The plain count of seconds stands in when no local time can be formed, so the name still
    // carries a time.
    if (!::localtime_r(&now, &local) ||
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local) == 0)
        std::snprintf(stamp, sizeof stamp, "%lld", static_cast<long long>(now));
    // The first try uses the bare stamp, and later ones add -1 to -99 for files set aside within
    // the same second. When all are taken the caller gets file_exists.
    for (int n = 0; n < 100; ++n) {
        std::string name(ValuesFileName);
        name += ".damaged-";
        name += stamp;
        if (n)
            name += '-' + std::to_string(n);
        const fs::path aside = folder / name;
        // Looks at the entry itself, so a link that leads nowhere also counts as taken. The rename
        // below would otherwise replace it.
        if (fs::exists(fs::symlink_status(aside)))
            continue;
        fs::rename(folder / ValuesFileName, aside, reason);
        if (reason)
            return std::nullopt;
        return aside;
    }
    reason = std::make_error_code(std::errc::file_exists);
    return std::nullopt;
}

} // namespace

// This and the members below are defined here because destroying the unique_ptr needs the complete
// Handle, which the header only declares.
RegistryKey::RegistryKey(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;
RegistryKey::~RegistryKey() = default;

// Walks down one component at a time so that each level takes the spelling already on disk:
// software\app opens Software/App if that exists. A bad path or a key that is absent gives
// nullopt, while a store without a usable root throws RegistryStoreError.
std::optional<RegistryKey> RegistryKey::Open(RegistryRoot root, std::u16string_view path,
                                             bool create) {
    const fs::path storeRoot = StoreRoot(root);
    const auto components = SplitKeyPath(path);
    if (!components)
        return std::nullopt;
    std::error_code ec;
    // create_directories also returns false when the folder already exists, so only a set ec tells
    // a failure.
    if (create && !fs::create_directories(storeRoot, ec) && ec)
        throw RegistryStoreError("cannot create the registry store " + storeRoot.string() + ": " +
                                 ec.message());
    fs::path folder = storeRoot;
    for (const auto& component : *components) {
        const auto child = ChildFolder(folder, component);
        if (!child)
            return std::nullopt;
        // The result is not looked at, because the test below covers a new folder, an old one and
        // a plain file in the way alike. Levels made before a failure stay.
        if (create)
            fs::create_directory(*child, ec);
        if (!fs::is_directory(*child, ec))
            return std::nullopt;
        folder = *child;
    }
    return RegistryKey(std::make_unique<Handle>(Handle{folder}));
}

// Gives nullopt alike for a missing value, an unreadable file and a damaged one. It leaves a
// damaged file in place; only Write moves it.
std::optional<RegistryValue> RegistryKey::Read(std::u16string_view name) const {
    const auto values = LoadValues(handle_->folder);
    if (!values)
        return std::nullopt;
    const auto found =
        std::ranges::find_if(*values, [&](const NamedValue& v) { return SameName(v.name, name); });
    if (found == values->end())
        return std::nullopt;
    return found->value;
}

// Changes one value by loading all of them, rebuilding the whole file and replacing it in one go.
bool RegistryKey::Write(std::u16string_view name, const RegistryValue& value, WriteReport* report) {
    WriteReport local;
    WriteReport& r = report ? *report : local;
    auto values = LoadValues(handle_->folder, &r.reason);
    // LoadValues sets a reason only when reading failed; the file may then be intact and must stay
    // where it is. Since bad format leaves the reason as it was, a caller's report must arrive
    // with an empty one.
    if (!values && r.reason)
        return false;
    if (!values) {
        // Never overwrite a file this store cannot read back: keep it for
        // whoever wants to look, and go on with an empty one.
        const auto aside = KeepAside(handle_->folder, r.reason);
        if (!aside)
            return false;
        r.damagedKeptAs = *aside;
        values.emplace();
    }
    // An existing value keeps its place and the spelling of its name; only type and data change.
    const auto found =
        std::ranges::find_if(*values, [&](const NamedValue& v) { return SameName(v.name, name); });
    if (found != values->end())
        found->value = value;
    else
        values->push_back({std::u16string(name), value});
    // The full content is built before the file is touched, so a value that cannot be serialized
    // returns false, with no reason set, and replaces nothing.
    std::string content;
    for (const auto& named : *values) {
        const auto line = SerializeLine(named);
        if (!line)
            return false;
        content += *line;
    }
    // The user's own settings, as the registry keeps them from other users.
    return ReplaceFileAtomically(handle_->folder / ValuesFileName, content, &r.reason,
                                 FileAccess::OwnerOnly);
}

// Asks whether a Write could succeed without creating anything. It follows the same path as Open
// but accepts levels that do not exist, leaving the verdict on the last folder to
// FolderWriteRefusal. An empty error code is not produced here for a malformed path or a missing
// user folder.
std::error_code RegistryWriteRefusal(RegistryRoot root, std::u16string_view keyPath) {
    const auto components = SplitKeyPath(keyPath);
    if (!components)
        return std::make_error_code(std::errc::invalid_argument);
    fs::path folder;
    try {
        folder = StoreRoot(root);
    } catch (const RegistryStoreError&) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    for (const auto& component : *components) {
        const auto child = ChildFolder(folder, component);
        if (!child)
            return std::make_error_code(std::errc::invalid_argument);
        folder = *child;
    }
    return FolderWriteRefusal(folder);
}

} // namespace platform
