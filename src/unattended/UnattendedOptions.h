#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The command line of an unattended install. The password never comes from
// the command line itself, where other users of the PC could read it.
struct UnattendedOptions {
    int productKind = 0;
    QString userId;
    QString password;
    bool outside = true;
    std::optional<bool> passive; // the deployment's default when not given
    bool yes = false;
    bool repair = false; // fetch and unpack again only what the install's record finds broken
    QString logFile;
    // A random wait of up to this many seconds before the first connection,
    // so that a rollout to many PCs at once does not reach the servers at once.
    double startDelayMax = 0;
    QString layoutFolder;   // --layout: fetch the product's files into it, install nothing
    QString sourceFolder;   // --source: the files from this folder, not the FTP server
    bool preflight = false; // the dry run and a look at what the install would meet
    bool skipIfInstalled = false;
};

struct ParsedCommandLine {
    enum class Action {
        Install,
        Uninstall,
        Status,
        Help,
        Version,
        BadArguments
    } action = Action::BadArguments;
    UnattendedOptions options;
    QString error; // for BadArguments
};

// Reads the options and then the password from the source they name (a file,
// an environment variable, which is then removed from this process, or the
// first line of standard input). --status needs only --product.
ParsedCommandLine ParseCommandLine(const QStringList& arguments);

QString UsageText(const QString& program);

// The name --product takes for a product ("ERP").
QString ProductOptionName(int productKind);
