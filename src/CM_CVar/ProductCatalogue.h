#pragma once

#include <QString>
#include <array>

// Index of a product; it is the Tag of the product's panel.
enum ProductKind : int { pkERP = 0, pkPOS = 1, pkSCM = 2, pkCTI = 3, pkETS = 4 };

inline constexpr int ProductCount = 5;

struct ProductEntry {
    const char16_t* InstallFolderName; // ends with a backslash, as the suite names it
    const char16_t* Executable;        // written as "FTP_EXEC", named in the shortcut arguments
    const char16_t* Updater;           // started after the install, target of the shortcut
    const char16_t* ProductArchive; // exact letter case: the server's names may be case-sensitive
    bool HasSystemArchives;
    const char16_t* UpdaterParameters;
    const char16_t* ShortcutName;
    const char16_t* ConfirmationText;
    const char16_t* SectionPrefix;
};

namespace ProductCatalogue {

inline constexpr std::array<ProductEntry, ProductCount> Products{{
    {u"kelo_ERP8\\", u"kelo_ERP.EXE", u"kelo_Update.EXE", u"kelo_ERP.Zip", true, u"", u"kelo_ERP",
     u"본사ERP 프로그램을 설치 하시겠습니까?", u""},
    {u"kelo_ERP8\\", u"kelo_POS.EXE", u"kelo_Update.EXE", u"kelo_Pos.ZIp", true, u"", u"kelo_POS",
     u"매장포스 프로그램을 설치 하시겠습니까?", u""},
    {u"kelo_ERP8\\", u"kelo_SCM.EXE", u"kelo_Update.EXE", u"kelo_Scm.ZIp", true, u"", u"kelo_SCM",
     u"SCM 프로그램을 설치 하시겠습니까?", u""},
    {u"kelo_CTI\\", u"kelo_Cti.exe", u"kelo_CtiUpdate.EXE", u"kelo_Cti.ZIp", true,
     u" RUN kelo_Cti.exe", u"kelo_CTI", u"CTI 프로그램을 설치 하시겠습니까?", u"CTI_"},
    {u"kelo_ETS9\\", u"kelo_Ets9.exe", u"kelo_EtsUpdate.EXE", u"kelo_Ets.Zip", false, u"",
     u"kelo_Ets9", u"ETS 프로그램을 설치 하시겠습니까?", u""},
}};

// The names the command line and the installer's records give the products.
inline constexpr std::array<const char16_t*, ProductCount> ProductNames{u"ERP", u"POS", u"SCM",
                                                                        u"CTI", u"ETS"};

inline constexpr char16_t ConfigFileName[] = u"kelo_Update.ini";
inline constexpr char16_t ModulesFolderName[] = u"Modules\\";
inline constexpr char16_t FtpFolder[] = u"/ftpdown/ASP/kelo_Install/";
inline constexpr char16_t SystemArchive[] = u"kelo_System.Zip";
inline constexpr char16_t OdacArchive[] = u"kelo_Odac.Zip";
inline constexpr char16_t ExtractionLibrary[] = u"DelZip190.dll";

// The entry of a product; kinds outside 0..4 throw std::out_of_range.
const ProductEntry& Product(int kind);

// A catalogue folder name with the platform's separator in place of the
// backslash the suite's names carry ("kelo_ERP8\" is "kelo_ERP8/" on POSIX).
QString NativeFolderName(const char16_t* name);

} // namespace ProductCatalogue
