// The window in English (Language = en): every dialog of an installation is
// one of the translation file's texts, with its values put in, while the
// files written to disk keep their Korean texts.
#include "DeploymentSettings.h"
#include "InstallFixture.h"
#include "InstallerTexts.h"
#include "RunLog.h"
#include "ServerProcess.h"
#include "ShownText.h"
#include "WindowLanguage.h"

#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>

namespace {

// The English texts of the translation file, each a pattern in which %1..%9
// stand for any value.
QList<QRegularExpression> EnglishTexts() {
    QFile file(QStringLiteral(BELMORA_SOURCE_DIR "/translations/belmora_en.ts"));
    // The checks here are EXPECT rather than ASSERT because the fatal macros need a void function
    // and this one returns the list.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QRegularExpression> texts;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("translation"))
            continue;
        // The text is split before it is escaped, so only the fixed parts lose their special
        // characters. A text such as "%1, please wait." gives "" and ", please wait.", joined
        // again with ".+", which asks for a value of at least one character.
        QStringList fixedParts =
            xml.readElementText().split(QRegularExpression(QStringLiteral("%[1-9]")));
        for (QString& part : fixedParts)
            part = QRegularExpression::escape(part);
        const QString pattern = fixedParts.join(QStringLiteral(".+"));
        // Anchoring makes the pattern cover the whole line, so stray words before or after a known
        // text count as unknown. The dialogs are compared line by line, so a translation that
        // itself held a line break could not match.
        texts << QRegularExpression(QRegularExpression::anchoredPattern(pattern));
        EXPECT_TRUE(texts.last().isValid()) << pattern.toStdString();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // A lower bound only: it reports a cut-off translation file here, rather than as a list of
    // dialogs that seem untranslated.
    EXPECT_GT(texts.size(), 50);
    return texts;
}

bool HasHangul(const QString& text) {
    // The range is the precomposed Hangul syllables. Single jamo and other non-Latin scripts are
    // not noticed.
    return text.contains(QRegularExpression(QStringLiteral("[\\x{AC00}-\\x{D7A3}]")));
}

class EnglishInstallTest : public InstallTest {
protected:
    // The language is chosen before the window is built. The raw pointer to the prompts is taken
    // before the move, which leaves scripted empty. The run log is opened last, so it covers what
    // the test does from then on.
    EnglishInstallTest() {
        UseWindowLanguage(QStringLiteral("en"));
        auto scripted = std::make_unique<ScriptedPrompts>();
        prompts = scripted.get();
        window = std::make_unique<TCMInstaller>(std::move(scripted));
        ShowLoggedIn();
        logFile = workspace.file(QStringLiteral("run.log"));
        OpenRunLog(logFile, QStringLiteral("window"));
    }
    // Undoes the constructor's choice of language for tests that follow in the same process. A
    // test that ended with ExpectRunLogInKorean has closed the log already, so CloseRunLog must
    // bear a second call.
    ~EnglishInstallTest() override {
        CloseRunLog();
        UseWindowLanguage(QStringLiteral("ko"));
    }

    // Each line of each dialog is a text of the translation file.
    void ExpectEveryDialogTranslated() const {
        const QList<QRegularExpression> english = EnglishTexts();
        for (const ScriptedPrompts::Shown& shown : prompts->shown) {
            for (const QString& line :
                 shown.text.split(QRegularExpression(QStringLiteral("[\r\n]")))) {
                // A "\r\r" between two paragraphs leaves an empty piece after the split, which no
                // translation stands for.
                if (line.isEmpty())
                    continue;
                SCOPED_TRACE(shown.kind.toStdString() + ": " + line.toStdString());
                // Needed beside the pattern check: ".+" accepts any value, so a Korean value
                // inside an English sentence would still match. It also means that a dialog
                // showing the Korean vendor name would fail here.
                EXPECT_FALSE(HasHangul(line));
                const bool known = std::any_of(english.begin(), english.end(), [&](const auto& e) {
                    return e.match(line).hasMatch();
                });
                EXPECT_TRUE(known);
            }
        }
    }

    // The run log has the dialog's Korean text, never its English one.
    void ExpectRunLogInKorean(const QString& korean, const QString& english) const {
        // The log is closed before it is read, so call this after the test's last step that should
        // be logged.
        CloseRunLog();
        const QString log = QString::fromUtf8(ReadFileBytes(logFile));
        EXPECT_TRUE(log.contains(korean)) << log.toStdString();
        EXPECT_FALSE(log.contains(english)) << log.toStdString();
    }

    QString logFile;
};

TEST_F(EnglishInstallTest, AnErpInstallationSpeaksEnglishAndWritesItsFilesInKorean) {
    PutStandardFiles();
    // The window's own texts, before the run.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Belmora program installation"));
    EXPECT_EQ(Find<ClickableGroupBox>("pnl_CorpInstall")->title(),
              QStringLiteral(" [kelo_ERP]   Head-office program"));
    EXPECT_EQ(Find<QPushButton>("btn_Login")->text(), QStringLiteral("OK(&A)"));
    EXPECT_EQ(Find<QComboBox>("cmb_InOut")->currentText(), QStringLiteral("Outside"));

    prompts->answers = {PromptAnswer::Yes};
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));

    // Comparing the whole list also proves that no further dialog appeared. Success is seen from
    // the hidden window and the registry mark, not from a message.
    EXPECT_EQ(prompts->Texts(),
              QStringList{QStringLiteral("Install the head-office ERP program?")});
    ExpectEveryDialogTranslated();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(RegistryMark(), QStringLiteral("Y"));

    // What is written keeps its Korean texts: the network in the
    // configuration file, the dialog in the run log.
    const IniFile ini = ReadIni(Drive(QStringLiteral("kelo_ERP8/kelo_Update.ini")));
    EXPECT_EQ(ini[QStringLiteral("CONFIG")][QStringLiteral("INOUT")], QStringLiteral("외부"));
    EXPECT_EQ(ini[QStringLiteral("CONFIG")][QStringLiteral("VENDOR")],
              QStringLiteral("[C001/KIM] 벨모라상사"));
    ExpectRunLogInKorean(QStringLiteral("본사ERP 프로그램을 설치 하시겠습니까?"),
                         QStringLiteral("head-office"));
}

TEST_F(EnglishInstallTest, FromTheLoginToTheInstalledErpEveryDialogIsInTheTranslationFile) {
    // The server has to run before the reply is put together, because the reply carries its port.
    // The single arg() call fills both places marked %1, so the inside and outside addresses lead
    // to the same local server.
    StartFtp();
    PutStandardFiles();
    // The customer-information page knows KIM (asked for the ID reversed).
    const QString reply =
        QStringLiteral(
            "FTPINIP=127.0.0.1:%1|FTPOUTIP=127.0.0.1:%1|FTPUSER=kelo|FTPPASS=ftp-pass|"
            "DBINIP=10.0.0.5:1522|DBOUTIP=10.0.0.5:1522|DBSID=ORCL@scott/tiger|"
            "WEBINADDR=10.0.0.6|WEBOUTADDR=10.0.0.6|Vendor_CD=C001|Vendor_NM=벨모라상사|PW=Secret1")
            .arg(ftp->portText());
    QJsonObject replies;
    // Base64 turns the UTF-8 reply, Korean vendor name included, into plain ASCII, so fromLatin1
    // loses nothing.
    replies[QStringLiteral("MIK")] = QString::fromLatin1(reply.toUtf8().toBase64());
    const QString repliesFile = workspace.file(QStringLiteral("replies.json"));
    WriteFileBytes(repliesFile, QJsonDocument(replies).toJson());
    ServerProcess page(FixturePath(QStringLiteral("customer_info_server.py")),
                       {QStringLiteral("--replies"), repliesFile});
    Deployment().CustomerInfoHost = QStringLiteral("127.0.0.1:") + page.portText();
    // Disabled on purpose, so that the panel found enabled further down can only be the work of
    // the login.
    window->EnableInstallPanels(false);

    const auto logIn = [&](const QString& password) {
        Find<QLineEdit>("txt_UserID")->setText(QStringLiteral("KIM"));
        Find<QLineEdit>("txt_Password")->setText(password);
        window->btn_LoginClick();
    };
    // No password, then one that differs from the page's "Secret1" only in its first letter's
    // case, then the right one. Each attempt adds one dialog, in the order the list below expects.
    logIn({});
    logIn(QStringLiteral("secret1"));
    logIn(QStringLiteral("Secret1"));
    ASSERT_TRUE(Find<ClickableGroupBox>("pnl_CorpInstall")->isEnabled())
        << prompts->Texts().join(u'\n').toStdString();
    prompts->answers = {PromptAnswer::Yes};
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));

    EXPECT_EQ(prompts->Texts(),
              (QStringList{QStringLiteral("KIM, no password was entered."),
                           QStringLiteral("KIM, the password does not match.\r\r"
                                          "Passwords are case-sensitive."),
                           QStringLiteral("You are logged in.\rKIM, please choose the program "
                                          "to install."),
                           QStringLiteral("Install the head-office ERP program?")}));
    ExpectEveryDialogTranslated();
    EXPECT_EQ(RegistryMark(), QStringLiteral("Y"));
    EXPECT_FALSE(window->isVisible());
    ExpectRunLogInKorean(QStringLiteral("비밀번호가 일치 하지 않습니다."),
                         QStringLiteral("the password does not match"));
}

TEST_F(EnglishInstallTest, AFailedRunsDialogsAndItsRetryQuestionSpeakEnglish) {
    PutStandardFiles();
    RemoveFromFtp(QStringLiteral("kelo_ERP.Zip"));
    // Yes starts the run and No declines the retry, so the run fails once, on the missing product
    // archive, and ends.
    prompts->answers = {PromptAnswer::Yes, PromptAnswer::No};
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));

    // Fatal, because last() must not be called on an empty list.
    ASSERT_EQ(prompts->shown.size(), 2) << prompts->Texts().join(u'\n').toStdString();
    EXPECT_EQ(prompts->shown.last().text,
              QStringLiteral("The installation did not succeed.\nDo you want to try again?")
                  .replace(u'\n', u'\r'));
    ExpectEveryDialogTranslated();
    EXPECT_TRUE(window->isVisible());
    // The failed run put back the mark it found: none on this fresh PC.
    EXPECT_EQ(RegistryMark(), QStringLiteral("(none)"));
    // The run log keeps a dialog on one line, with " / " for each line break, so the question is
    // changed the same way before the search. The copy leaves the shared RetryQuestion as it is.
    ExpectRunLogInKorean(QString(RetryQuestion).replace(u'\r', QStringLiteral(" / ")),
                         QStringLiteral("try again"));
}

// The login's texts carry the user's ID and the settings' names: they are
// put back into the English text as they came, whatever they hold.
TEST(EnglishShownText, ValuesAreKeptAndUnknownLinesStay) {
    UseWindowLanguage(QStringLiteral("en"));
    // In the second case the user's ID is itself "%2": filling the values in by successive arg()
    // calls could take it for a placeholder. The last case has no Korean source text and must come
    // back unchanged.
    const struct {
        QString korean, english;
    } cases[] = {
        {QStringLiteral(
             "DEMO님 비밀번호가 일치 하지 않습니다.\r\r비밀번호는 대소문자를 확인합니다."),
         QStringLiteral("DEMO, the password does not match.\r\rPasswords are case-sensitive.")},
        {QStringLiteral("사용자 인증에 성공 했습니다.\r%2님 설치 프로그램을 선택 하세요"),
         QStringLiteral("You are logged in.\r%2, please choose the program to install.")},
        {QStringLiteral("KIM님 사용자 인증을 할 수 없습니다.\rFTPUSER: too long"),
         QStringLiteral("KIM, your login cannot be checked.\rFTPUSER: too long")},
        {QStringLiteral(
             "설치 설정이 완전하지 않아 설치할 수 없습니다.\r설정 파일: "
             "/opt/b/belmora-installer.conf"
             "\r빠진 값: ScramblerKey, ScramblerAddend\r관리자에게 문의 하시기 바랍니다."),
         QStringLiteral("The installation settings are incomplete, so nothing can be installed.\r"
                        "Settings file: /opt/b/belmora-installer.conf\rMissing values: "
                        "ScramblerKey, ScramblerAddend\rPlease contact your administrator.")},
        {QStringLiteral("Operation aborted"), QStringLiteral("Operation aborted")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShownText(c.korean), c.english);
    // No fixture restores the language here. The loop uses EXPECT, so this line is reached even
    // after a mismatch.
    UseWindowLanguage(QStringLiteral("ko"));
    EXPECT_EQ(ShownText(cases[0].korean), cases[0].korean);
}

} // namespace
