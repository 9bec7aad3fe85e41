/*
 * Writes the same list of entries twice, once through platform::WriteProfileEntry and once through
 * WritePrivateProfileStringW, then reads both files back with the Windows profile functions. It
 * does so from three starting states: no file, a CP949 file and a UTF-16 file, the last two with
 * the same handmade text. Bytes are compared where there was no file; in every state the sections
 * and values have to read alike.
 */
#include "PlatformTestSupport.h"
#include "ProfileFile.h"

#include <gtest/gtest.h>
#include <tuple>
#include <windows.h>

namespace fs = std::filesystem;

namespace {

using Entry = std::tuple<std::u16string, std::u16string, std::u16string>; // section, key, value

// What an installation writes into kelo_Update.ini, in order: the product's
// section, then FTP_EXEC, then the FTP entries after the download.
std::vector<Entry> WholeConfiguration(const std::u16string& section) {
    std::vector<Entry> entries{{section, u"VENDOR", u"벨모라상사"}};
    for (const auto* key :
         {u"DBINIP",       u"DBOUTIP",    u"DBNEWIP",   u"DBREALIP",  u"DBINPORT", u"DBOUTPORT",
          u"DBNEWPORT",    u"DBINSID",    u"DBOUTSID",  u"DBNEWSID",  u"DBUSER",   u"DBPW",
          u"FTPINIP",      u"FTPOUTIP",   u"FTPPORT",   u"FTPUSER",   u"FTPPASS",  u"FTPADMIN",
          u"FTPADMINPASS", u"FTPPASSIVE", u"WEBINADDR", u"WEBOUTADDR"}) {
        // Scrambled values are hexadecimal digits; a blank setting is empty.
        const std::u16string_view name = key;
        // DBINSID, DBOUTSID and DBNEWSID get an empty value, so that "key=" with nothing behind it
        // is written and read too.
        entries.emplace_back(section, key, name.ends_with(u"SID") ? u"" : u"3A9F0C7E21B4D5");
    }
    entries.emplace_back(section, u"INOUT", u"외부");
    // The FTP entries go to CONFIG whatever section was passed; with CONFIG passed they extend the
    // section filled above.
    entries.emplace_back(u"CONFIG", u"FTP_EXEC",
                         section == u"CONFIG" ? u"kelo_ERP.EXE" : u"kelo_Cti.exe");
    entries.emplace_back(u"CONFIG", u"FTP_HOST", u"192.168.10.5");
    entries.emplace_back(u"CONFIG", u"FTP_PORT", u"21");
    entries.emplace_back(u"CONFIG", u"FTP_USER", u"5C2E");
    entries.emplace_back(u"CONFIG", u"FTP_PASS", u"7D01AB");
    return entries;
}

// Copying unit by unit is enough because wchar_t has 16 bits on Windows, so surrogate pairs pass
// through unchanged.
std::wstring W(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}

void WriteOurs(const fs::path& file, const std::vector<Entry>& entries) {
    // A failing ASSERT leaves this helper alone: the entries after it are not written, but the
    // calling test goes on.
    for (const auto& [section, key, value] : entries)
        ASSERT_EQ(platform::WriteProfileEntry(file, section, key, value,
                                              platform::CodePage::SystemAnsi("CP949")),
                  platform::ProfileWriteResult::Written);
}

void WriteWindows(const fs::path& file, const std::vector<Entry>& entries) {
    for (const auto& [section, key, value] : entries)
        ASSERT_TRUE(WritePrivateProfileStringW(W(section).c_str(), W(key).c_str(), W(value).c_str(),
                                               file.c_str()));
    // ReadBytes does not go through the profile functions, so whatever they still hold has to be
    // in the file before the bytes are compared.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, file.c_str()); // flush
}

// A section as the system reads it: its lines, NUL-separated.
std::wstring Section(const fs::path& file, const wchar_t* section) {
    std::wstring text(65536, L'\0');
    // The returned length leaves out the final NUL but counts the one after each line: "A=1" and
    // "B=2" give 8 characters. A missing section gives an empty string.
    text.resize(GetPrivateProfileSectionW(section, text.data(), static_cast<DWORD>(text.size()),
                                          file.c_str()));
    return text;
}

std::wstring Value(const fs::path& file, const std::u16string& section, const std::u16string& key) {
    wchar_t text[1024] = {};
    // The default text tells a missing key from one whose value is empty, as the SID entries are.
    GetPrivateProfileStringW(W(section).c_str(), W(key).c_str(), L"<missing>", text, 1024,
                             file.c_str());
    return text;
}

struct Start {
    const char* name;
    std::optional<std::string> bytes; // nullopt: no file
};

std::string Utf16Le(std::u16string_view text) {
    // The byte order mark comes first, then each unit with its low byte first: 설, U+C124, becomes
    // 24 C1.
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// Windows matches section and key names without regard to case, so an entry for CONFIG has to land
// in [config], and VENDOR has to replace the indented "Vendor" line there, not the one in [Other].
// The comments, blank lines and [Tail] lie in the way on purpose.
const std::u16string Handmade = u"; 설치 프로그램이 쓰는 설정\r\n"
                                u"\r\n"
                                u"[Other]\r\n"
                                u"VENDOR=keep\r\n"
                                u"\r\n"
                                u"[config]\r\n"
                                u"  Vendor =  old\t\r\n"
                                u"; note\r\n"
                                u"Last=z\r\n"
                                u"\r\n"
                                u"[Tail]\r\n"
                                u"T=1\r\n";

std::string Ansi(std::u16string_view text) {
    return platform::EncodeText(text, platform::CodePage::SystemAnsi("CP949")).value();
}

class AgainstWindows : public testing::TestWithParam<std::tuple<const char*, Start>> {};

TEST_P(AgainstWindows, OurWriterAndTheSystemsAgree) {
    const auto& [sectionName, start] = GetParam();
    const std::u16string section =
        sectionName[0] == 'C' && sectionName[1] == 'T' ? u"CTI_CONFIG" : u"CONFIG";
    const auto entries = WholeConfiguration(section);
    TestFolder temp;
    const fs::path ours = temp.work() / L"ours.ini";
    const fs::path windows = temp.work() / L"windows.ini";
    if (start.bytes) {
        WriteBytes(ours, *start.bytes);
        WriteBytes(windows, *start.bytes);
    }

    WriteOurs(ours, entries);
    WriteWindows(windows, entries);

    if (!start.bytes) {
        EXPECT_EQ(ReadBytes(ours), ReadBytes(windows)) << "a new file is byte for byte the same";
    }
    // A section that neither file has compares as two empty strings, as Other and Tail do when
    // there was no file.
    for (const wchar_t* name : {L"CONFIG", L"CTI_CONFIG", L"Other", L"Tail"})
        EXPECT_EQ(Section(ours, name), Section(windows, name)) << name;
    // No key is written twice, so every entry must still read back as given after all the later
    // writes.
    for (const auto& [entrySection, key, value] : entries) {
        EXPECT_EQ(Value(ours, entrySection, key), W(value));
        EXPECT_EQ(Value(windows, entrySection, key), W(value));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, AgainstWindows,
    testing::Combine(testing::Values("Erp", "Cti"),
                     testing::Values(Start{"NoFile", std::nullopt},
                                     Start{"AnsiFileWithOtherSections", Ansi(Handmade)},
                                     Start{"Utf16File", Utf16Le(Handmade)})),
    [](const auto& info) {
        // Joins both names, as in "ErpNoFile"; GoogleTest needs them unique and free of blanks and
        // punctuation.
        return std::string(std::get<0>(info.param)) + std::get<1>(info.param).name;
    });

} // namespace
