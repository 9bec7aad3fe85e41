#pragma once

// What the unattended installer's exit status says, one value per class of
// failure, so that a deployment script can tell them apart.
enum ExitCode : int {
    ExitInstalled = 0,           // installed, or a dry run that found everything
    ExitInternalError = 1,       // an error that fits no class below
    ExitBadArguments = 2,        // unknown option, missing value, no password source
    ExitLoginRefused = 3,        // blank ID or password, no such user, wrong password
    ExitAuthUnreachable = 4,     // the customer-information page could not be reached
    ExitFtpUnreachable = 5,      // the server check or the FTP connection failed
    ExitDownloadFailed = 6,      // a file could not be fetched (or, in a dry run, found)
    ExitExtractionFailed = 7,    // an archive could not be unpacked
    ExitDiskFull = 8,            // an archive could not be unpacked: the disk is full
    ExitConfigurationFailed = 9, // settings incomplete, configuration file or registry write
    ExitRegistrationFailed = 10, // component registration or the desktop shortcut
    ExitNotInstalled = 11,       // --uninstall: the product has no record of an install
    ExitRemovalIncomplete = 12,  // --uninstall: a file or component could not be removed
    ExitNothingToDo = 13,        // --skip-if-installed found the product installed
    ExitAnotherRunning = 14,     // another installation of this user is running
    ExitPreflightFailed = 15,    // --preflight: the install would not start or not finish
    ExitSignalBase = 128,        // stopped by signal N: 128 + N (130 SIGINT, 143 SIGTERM)
};

// What --status says.
enum StatusExitCode : int {
    StatusInstalled = 0,
    StatusNotInstalled = 1,
};
