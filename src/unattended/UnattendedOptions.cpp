/*
 * Turns the command line into a ParsedCommandLine: an action with its options, or an error text.
 * ParseCommandLine first collects the options in whatever order they come, then checks the
 * combination as a whole, and reads the password only when everything else has passed.
 * ReadPassword fetches it from the one source named, and FirstLine and WithoutTrailingCr strip
 * what the line ending left behind. UsageText describes the same options and the exit statuses, so
 * a change to either has to be made there too.
 */
#include "UnattendedOptions.h"

#include "PlatformText.h"
#include "ProcessEnvironment.h"
#include "RunLog.h"

#include <QFile>
#include <cstdio>

namespace {

// The position in this list is the productKind used throughout: ERP is 0, ETS is 4. The order must
// match the tables of ProductCatalogue, which are indexed with the same number; the names are also
// the ones --product accepts and --status prints.
const QStringList ProductNames = {QStringLiteral("ERP"), QStringLiteral("POS"),
                                  QStringLiteral("SCM"), QStringLiteral("CTI"),
                                  QStringLiteral("ETS")};

// A password saved by a Windows editor, or pasted with its line, ends with a
// CR that is not part of it, wherever it comes from.
QString WithoutTrailingCr(QString text) {
    if (text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

// The first line, without its line break.
QString FirstLine(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    // The cut comes first, so that the CR of a Windows line ending is at the end when it is
    // removed: "pw\r\nnext" becomes "pw\r" and then "pw". Text without a line break is kept whole.
    const qsizetype end = text.indexOf(u'\n');
    if (end >= 0)
        text.truncate(end);
    return WithoutTrailingCr(text);
}

// The source is the name of the option that chose it; any name other than the two tested here
// means standard input, for which the value is unused. On failure the result is empty and the
// error is set. An empty password is not a failure here: an empty file gives an empty string,
// which the login step deals with.
std::optional<QString> ReadPassword(const QString& source, const QString& value, QString& error) {
    if (source == QStringLiteral("--password-file")) {
        QFile file(value);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read the password file %1: %2")
                        .arg(value, file.errorString());
            return std::nullopt;
        }
        // Reads at most 65536 bytes, so a large file named by mistake is not loaded whole.
        return FirstLine(file.read(64 * 1024));
    }
    if (source == QStringLiteral("--password-env")) {
        // Taken out of the environment, which the updater the run starts
        // would inherit and other programs of the user could read.
        const auto password = platform::TakeEnvironmentVariable(ToU16(value));
        if (!password) {
            error = QStringLiteral("the environment variable %1 is not set").arg(value);
            return std::nullopt;
        }
        // Unlike the other two sources, the value is not cut at its first line break; only a CR at
        // the very end goes.
        return WithoutTrailingCr(FromU16(*password));
    }
    QByteArray line;
    // Reads byte by byte up to the line break, the end of input or 65536 bytes. The variable is an
    // int because EOF lies outside the range of a byte; in a char, a byte of 0xFF could be
    // mistaken for it. The bytes are decoded as UTF-8 only once the line is complete, since a
    // character may span several of them.
    for (int c; (c = std::fgetc(stdin)) != EOF && c != '\n' && line.size() < 64 * 1024;)
        line.append(static_cast<char>(c));
    return FirstLine(line);
}

} // namespace

// Returns at the first problem found, so only one error is reported at a time. The options are
// meaningful only for Install, Uninstall and Status; with BadArguments they may be half filled. A
// successful parse for an install has a side effect: the password has been taken from its source,
// so parsing the same arguments again may not find it.
ParsedCommandLine ParseCommandLine(const QStringList& arguments) {
    ParsedCommandLine parsed;
    // Gives back a copy of the result marked as bad, so that a check can fail in one return
    // statement.
    auto bad = [&](const QString& error) {
        parsed.action = ParsedCommandLine::Action::BadArguments;
        parsed.error = error;
        return parsed;
    };
    UnattendedOptions& o = parsed.options;
    QString product, passwordSource, passwordValue;
    bool uninstall = false;
    bool status = false;
    QStringList named; // the options given, by name
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString name = arguments[i];
        QString value;
        // Tells "--log=", which gives an empty value, from "--log", whose value is the next
        // argument. The value alone could not, as it is empty in both cases.
        bool inlineValue = false;
        // Splits at the first equals sign only, so "--user=a=b" gives the name "--user" and the
        // value "a=b". Arguments that do not start with two dashes are left whole.
        if (const qsizetype eq = name.indexOf(u'=');
            name.startsWith(QStringLiteral("--")) && eq > 0) {
            value = name.mid(eq + 1);
            name.truncate(eq);
            inlineValue = true;
        }
        named << name;
        // Moves i past the value, so the loop does not read it as an option, and must therefore be
        // called just once per option. The next argument is taken whatever it looks like, so a
        // value may itself start with dashes.
        auto takeValue = [&]() -> std::optional<QString> {
            if (inlineValue)
                return value;
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        // Help and version win over whatever follows them but not over an error before them:
        // "--help --bogus" shows the help, "--bogus --help" reports the unknown option.
        if (name == QStringLiteral("--help") || name == QStringLiteral("-h")) {
            parsed.action = ParsedCommandLine::Action::Help;
            return parsed;
        }
        if (name == QStringLiteral("--version")) {
            parsed.action = ParsedCommandLine::Action::Version;
            return parsed;
        }
        const QStringList flags = {QStringLiteral("--yes"),
                                   QStringLiteral("--active"),
                                   QStringLiteral("--uninstall"),
                                   QStringLiteral("--repair"),
                                   QStringLiteral("--preflight"),
                                   QStringLiteral("--status"),
                                   QStringLiteral("--skip-if-installed")};
        if (flags.contains(name)) {
            // Without this, "--yes=no" would count as --yes and start an install.
            if (inlineValue)
                return bad(QStringLiteral("%1 takes no value").arg(name));
            // The final else stands for --skip-if-installed. A flag added to the list above needs
            // a branch of its own, or it would switch that one on.
            if (name == QStringLiteral("--yes"))
                o.yes = true;
            else if (name == QStringLiteral("--uninstall"))
                uninstall = true;
            else if (name == QStringLiteral("--repair"))
                o.repair = true;
            else if (name == QStringLiteral("--active"))
                o.passive = false;
            else if (name == QStringLiteral("--preflight"))
                o.preflight = true;
            else if (name == QStringLiteral("--status"))
                status = true;
            else
                o.skipIfInstalled = true;
            continue;
        }
        // Has its own answer ahead of the unknown-option check, which would repeat the whole
        // argument, and with "--password=..." that would print the password.
        if (name == QStringLiteral("--password"))
            return bad(QStringLiteral("a password is not taken on the command line; use "
                                      "--password-file, --password-env or --password-stdin"));
        const QStringList valued = {
            QStringLiteral("--product"),        QStringLiteral("--user"),
            QStringLiteral("--network"),        QStringLiteral("--log"),
            QStringLiteral("--password-file"),  QStringLiteral("--password-env"),
            QStringLiteral("--layout"),         QStringLiteral("--source"),
            QStringLiteral("--start-delay-max")};
        if (name == QStringLiteral("--password-stdin")) {
            if (!passwordSource.isEmpty())
                return bad(QStringLiteral("give one password source only"));
            passwordSource = name;
            continue;
        }
        // Tested before a value is taken, while i still points at the option, so the message names
        // the right argument.
        if (!valued.contains(name))
            return bad(QStringLiteral("unknown option '%1'").arg(arguments[i]));
        const std::optional<QString> given = takeValue();
        if (!given)
            return bad(QStringLiteral("%1 needs a value").arg(name));
        if (name == QStringLiteral("--product")) {
            // Lets "erp" match the list, which is in upper case.
            product = given->toUpper();
        } else if (name == QStringLiteral("--user")) {
            o.userId = *given;
        } else if (name == QStringLiteral("--network")) {
            if (*given != QStringLiteral("outside") && *given != QStringLiteral("inside"))
                return bad(QStringLiteral("--network is outside or inside, not '%1'").arg(*given));
            o.outside = *given == QStringLiteral("outside");
        } else if (name == QStringLiteral("--log")) {
            o.logFile = *given;
        } else if (name == QStringLiteral("--start-delay-max")) {
            bool ok = false;
            o.startDelayMax = given->toDouble(&ok);
            if (!ok || !(o.startDelayMax >= 0 && o.startDelayMax <= 86400))
                return bad(QStringLiteral("--start-delay-max is a number of seconds (0 to 86400), "
                                          "not '%1'")
                               .arg(*given));
        } else if (name == QStringLiteral("--layout") || name == QStringLiteral("--source")) {
            // An empty folder would look the same as the option not being given, because the code
            // further on asks only whether the text is empty.
            if (given->isEmpty())
                return bad(QStringLiteral("%1 needs a folder").arg(name));
            (name == QStringLiteral("--layout") ? o.layoutFolder : o.sourceFolder) = *given;
        } else {
            // Only --password-file and --password-env are left here. A new option with a value
            // needs a branch above, or it would be taken for a password source.
            if (!passwordSource.isEmpty())
                return bad(QStringLiteral("give one password source only"));
            passwordSource = name;
            passwordValue = *given;
        }
    }
    // Checked after the loop, so --product may stand anywhere on the line. A name that is not in
    // the list gives -1.
    o.productKind = static_cast<int>(ProductNames.indexOf(product));
    if (product.isEmpty() || o.productKind < 0)
        return bad(QStringLiteral("--product is one of %1").arg(ProductNames.join(u'|')));
    if (status) {
        // A detection rule asks this: nothing but the product is needed.
        for (const QString& option : named)
            if (option != QStringLiteral("--status") && option != QStringLiteral("--product"))
                return bad(QStringLiteral("--status takes --product and nothing else"));
        parsed.action = ParsedCommandLine::Action::Status;
        return parsed;
    }
    // Removing needs no server, so no account.
    if (uninstall) {
        // These checks come before the password is read, so a refused --uninstall leaves the
        // environment variable or standard input untouched.
        if (o.repair)
            return bad(QStringLiteral("give --repair or --uninstall, not both"));
        if (!o.userId.isEmpty() || !passwordSource.isEmpty())
            return bad(QStringLiteral("--uninstall takes no user or password"));
        if (o.preflight || o.skipIfInstalled || !o.layoutFolder.isEmpty() ||
            !o.sourceFolder.isEmpty())
            return bad(QStringLiteral("--uninstall goes with --yes and --log only"));
        parsed.action = ParsedCommandLine::Action::Uninstall;
        return parsed;
    }
    // Counts the modes given: "--yes --layout DIR" makes 2 and is refused. None at all is allowed
    // and means a dry run, or only the check when --repair is given.
    const int modes = int(o.yes) + int(o.preflight) + int(!o.layoutFolder.isEmpty());
    if (modes > 1)
        return bad(QStringLiteral("give one of --yes, --preflight and --layout"));
    if (o.skipIfInstalled && !o.yes)
        return bad(QStringLiteral("--skip-if-installed goes with --yes"));
    // --skip-if-installed would defeat a repair, which needs the product to be installed, and the
    // other two modes do not install anything.
    if (o.repair && (o.preflight || o.skipIfInstalled || !o.layoutFolder.isEmpty()))
        return bad(QStringLiteral("--repair goes with --yes (or alone, to check)"));
    if (o.userId.isEmpty())
        return bad(QStringLiteral("--user is required"));
    if (passwordSource.isEmpty())
        return bad(QStringLiteral("a password source is required: --password-file FILE, "
                                  "--password-env NAME or --password-stdin"));
    // As the window's ID field, which turns letters to upper case as they are typed.
    o.userId = o.userId.toUpper();
    // Read last on purpose: reading removes the variable from the environment or uses up standard
    // input, and a wrong option should be reported before that, without waiting for input.
    QString error;
    const std::optional<QString> password = ReadPassword(passwordSource, passwordValue, error);
    if (!password)
        return bad(error);
    o.password = *password;
    parsed.action = ParsedCommandLine::Action::Install;
    return parsed;
}

namespace {

#ifdef _WIN32
// Text for the help only; the variable is shown by name and not replaced.
const QString DefaultLogFolderText = QStringLiteral("%LOCALAPPDATA%\\belmora\\");
// The numbers follow the same rule as on other systems, 128 plus the signal: 2 gives 130, 21 gives
// 149 and 15 gives 143.
const QString StoppedText =
    QStringLiteral("130 stopped by Ctrl+C, 149 by Ctrl+Break,\n"
                   "143 by the console closing (nothing half-written left)");
#else
const QString DefaultLogFolderText = QStringLiteral("$XDG_STATE_HOME/belmora/");
const QString StoppedText =
    QStringLiteral("128+N stopped by signal N (SIGINT, SIGTERM: nothing half-written left)");
#endif

} // namespace

// The reverse of the lookup in ParseCommandLine; a number outside the list gives an empty string
// instead of a failed access.
QString ProductOptionName(int productKind) {
    return ProductNames.value(productKind);
}

// Each single arg call fills the lowest marker left, so the order of the calls matters: the
// program name goes to every %1, then the number of logs kept to %2. The last call fills %3 and %4
// in one pass, so percent signs in the log folder's text are not taken for markers. The statuses
// listed are typed out here and have to be kept in step with ExitCode.h by hand.
QString UsageText(const QString& program) {
    return QStringLiteral(
               "Usage: %1 [--product ERP|POS|SCM|CTI|ETS --user ID PASSWORD-SOURCE [options]]\n"
               "       %1 --uninstall --product ERP|POS|SCM|CTI|ETS [--yes] [--log FILE]\n"
               "       %1 --status --product ERP|POS|SCM|CTI|ETS\n"
               "\n"
               "Without options the installer window opens. With them the product is installed\n"
               "without a window: login, server check, configuration and installation run.\n"
               "\n"
               "  --product NAME         ERP, POS, SCM, CTI or ETS\n"
               "  --user ID              the user ID (letters in upper case, as in the window)\n"
               "  --password-file FILE   read the password from the first line of FILE\n"
               "  --password-env NAME    read the password from environment variable NAME\n"
               "  --password-stdin       read the password from the first line of standard input\n"
               "  --network outside|inside  the network to reach the server on (default outside)\n"
               "  --active               active FTP mode (default: the deployment's, passive)\n"
               "  --yes                  install; without it, a dry run that logs in, checks the\n"
               "                         server and lists the files and sizes it would fetch\n"
               "  --skip-if-installed    with --yes: do nothing when the product is installed\n"
               "  --preflight            the dry run, then whether an install would start and\n"
               "                         finish here (space, folders, registry, desktop); one\n"
               "                         line \"preflight<TAB>ok|fail<TAB>reasons\"\n"
               "  --layout DIR           fetch the product's files into DIR with a SHA256SUMS\n"
               "                         listing them, and install nothing\n"
               "  --source DIR           install from DIR (made by --layout) instead of the FTP\n"
               "                         server; overrides the PackageSource setting\n"
               "  --log FILE             append the run log to FILE (default: a new file in\n"
               "                         %3, the last %2 runs kept)\n"
               "  --start-delay-max SECONDS  wait a random time up to SECONDS before the first\n"
               "                         connection (many PCs installing at once)\n"
               "  --repair               check every installed file against the install's record;\n"
               "                         fetch and unpack again only the archives whose files are\n"
               "                         missing or changed (with --yes; without, only checks)\n"
               "  --uninstall            remove the product as its install recorded it: its\n"
               "                         components, shortcut, files no other product shares and\n"
               "                         folders left empty; the configuration file and files the\n"
               "                         product wrote itself stay. Without --yes, only lists\n"
               "  --status               0 when the product is installed (its registry mark is Y\n"
               "                         and its folder holds its updater), else 1; one line\n"
               "                         saying which; no login, no network\n"
               "  --help                 show this text\n"
               "  --version              show the version\n"
               "\n"
               "Progress goes to standard output, one tab-separated line per step and a few per\n"
               "second per file; the messages the window would show go to standard error.\n"
               "\n"
               "Exit status: 0 installed (or dry run passed), 1 internal error, 2 bad arguments,\n"
               "3 login refused, 4 authentication page unreachable, 5 FTP server unreachable,\n"
               "6 download failed, 7 extraction failed, 8 extraction failed: disk full,\n"
               "9 configuration or registry write failed, 10 component registration or shortcut\n"
               "failed, 11 not installed (nothing to remove), 12 removal incomplete,\n"
               "13 nothing to do (--skip-if-installed), 14 another installation is running,\n"
               "15 pre-flight found a reason the install would not start or finish,\n"
               "%4, the run put back.\n"
               "With --status: 0 installed, 1 not installed.\n")
        .arg(program)
        .arg(RunLogsKept)
        .arg(DefaultLogFolderText, StoppedText);
}
