#pragma once

#include <QString>
#include <cstdint>
#include <functional>

// The window's texts that go into the configuration file, handed over by the
// window so that this code does not depend on its widgets.
struct ProductConfigTexts {
    QString Vendor; // caption of lbl_Vendor after the login
    QString InOut;  // text of cmb_InOut: "외부" or "내부"
};

// InstallFolder + "kelo_Update.ini"
QString ConfigFilePath();

// Writes the 24 keys into section sectionPrefix + "CONFIG" of ConfigFilePath(),
// scrambled where the installed programs expect it. A write error stops at
// that key and is thrown.
void WriteProductConfig(const QString& sectionPrefix, const ProductConfigTexts& texts);
// The same write with the values and the file's path as they are now, to be
// made later on any thread: of the shared state it then reads only the
// deployment's code page, which is set once at start.
std::function<void()> ProductConfigWriter(const QString& sectionPrefix,
                                          const ProductConfigTexts& texts);

// "FTP_EXEC" in section "CONFIG" (for every product, CTI too): the program
// the updater starts.
void WriteExecutableEntry(const QString& executable);

// Writes "FTP_HOST", "FTP_PORT", "FTP_USER" and "FTP_PASS" in section
// "CONFIG": the connection the installation used, user and password
// scrambled. Made as ProductConfigWriter's, for any thread.
std::function<void()> FtpEntriesWriter(const QString& host, std::uint16_t port, const QString& user,
                                       const QString& password);
