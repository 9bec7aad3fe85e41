/*
 * Translates the installer's Korean texts for display when the window shows English, and returns
 * them untouched otherwise. ShownText cuts a text at its line breaks and passes each line to
 * ShownLine, which tries an exact lookup first and then the messages that carry values. A matching
 * pattern yields the values, and WithValues puts them into the translated sentence. A message
 * reworded elsewhere needs the same change in the table, or its line stays Korean.
 */
#include "ShownText.h"

#include "WindowLanguage.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace {

// The run's Korean texts that reach the window. Each is one line; %1, %2
// stand for values put in when the text is made.
constexpr const char* Messages[] = {
    // Login
    QT_TRANSLATE_NOOP("Message", "사용자 ID를 입력하지 않았습니다.."),
    QT_TRANSLATE_NOOP("Message", "%1님 비밀번호를 입력하지 않았습니다.."),
    QT_TRANSLATE_NOOP("Message", "%1님 사용자 인증을 할 수 없습니다."),
    QT_TRANSLATE_NOOP("Message", "%1님 비밀번호가 일치 하지 않습니다."),
    QT_TRANSLATE_NOOP("Message", "비밀번호는 대소문자를 확인합니다."),
    QT_TRANSLATE_NOOP("Message", "사용자 인증에 성공 했습니다."),
    QT_TRANSLATE_NOOP("Message", "%1님 설치 프로그램을 선택 하세요"),
    // Product choice
    QT_TRANSLATE_NOOP("Message", "본사ERP 프로그램을 설치 하시겠습니까?"),
    QT_TRANSLATE_NOOP("Message", "매장포스 프로그램을 설치 하시겠습니까?"),
    QT_TRANSLATE_NOOP("Message", "SCM 프로그램을 설치 하시겠습니까?"),
    QT_TRANSLATE_NOOP("Message", "CTI 프로그램을 설치 하시겠습니까?"),
    QT_TRANSLATE_NOOP("Message", "ETS 프로그램을 설치 하시겠습니까?"),
    QT_TRANSLATE_NOOP("Message", "설치 설정이 완전하지 않아 설치할 수 없습니다."),
    QT_TRANSLATE_NOOP("Message", "설정 파일: %1"),
    QT_TRANSLATE_NOOP("Message", "빠진 값: %1"),
    QT_TRANSLATE_NOOP("Message", "관리자에게 문의 하시기 바랍니다."),
    // Installation run
    QT_TRANSLATE_NOOP("Message", "파일 서버에 연결 할 수 없습니다."),
    QT_TRANSLATE_NOOP("Message", "지속적으로 문제 발생 시 본사에 문의 하시기 바랍니다."),
    QT_TRANSLATE_NOOP("Message", "설치 시스템 파일을 받지 못 했습니다. 재 시도 하시기 바랍니다."),
    QT_TRANSLATE_NOOP("Message", "시스템 설치를 성공 하지 못 했습니다."),
    QT_TRANSLATE_NOOP("Message", "재 시도 하시겠습니까?"),
    QT_TRANSLATE_NOOP("Message", "시스템 파일 다운로드 중...."),
    QT_TRANSLATE_NOOP("Message", "ERP프로그램 다운로드 중...."),
    QT_TRANSLATE_NOOP("Message", "시스템 파일 설치 중 입니다."),
    QT_TRANSLATE_NOOP("Message", "ERP프로그램 설치 중 입니다."),
    QT_TRANSLATE_NOOP("Message", "설치 작업이 끝나면 프로그램을 종료합니다..."),
};

// The source pointer refers to a literal in Messages, which lives as long as the program and
// serves as the translation key.
struct Pattern {
    QRegularExpression match;
    const char* source;
};

// Messages with values, the longest fixed text first, so that "%1" alone
// never wins over a message that says more.
const std::vector<Pattern>& Patterns() {
    // Built once, on first use, since compiling the expressions for every line would be wasteful.
    static const std::vector<Pattern> patterns = [] {
        std::vector<std::pair<qsizetype, Pattern>> ranked;
        static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
        for (const char* source : Messages) {
            const QString text = QString::fromUtf8(source);
            if (!text.contains(placeholder))
                continue;
            // "설정 파일: %1" splits into "설정 파일: " and an empty part, which join to "설정 파일: (.*)".
            // The parts are escaped so that the full stops in the messages match only full stops.
            QStringList fixedParts = text.split(placeholder);
            for (QString& part : fixedParts)
                part = QRegularExpression::escape(part);
            const QString expression = fixedParts.join(QStringLiteral("(.*)"));
            // Counts the characters outside the placeholders: 7 for "설정 파일: %1" and 6 for "빠진 값:
            // %1", so the former is tried first.
            const qsizetype fixed = QString(text).remove(placeholder).size();
            ranked.push_back(
                {fixed,
                 {QRegularExpression(QRegularExpression::anchoredPattern(expression)), source}});
        }
        // Messages of equal length keep their order in the table.
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<Pattern> sorted;
        for (auto& entry : ranked)
            sorted.push_back(std::move(entry.second));
        return sorted;
    }();
    return patterns;
}

// %1..%9 of `translation` replaced by the values, in one pass, so that a
// value holding "%2" stays as it is.
QString WithValues(const QString& translation, const QStringList& values) {
    QString result;
    for (qsizetype i = 0; i < translation.size(); ++i) {
        const QChar c = translation[i];
        if (c == u'%' && i + 1 < translation.size() && translation[i + 1] >= u'1' &&
            translation[i + 1] <= u'9') {
            // "%2" takes the value at index 1, and a number without a value becomes empty.
            // Captures count from the left, so a source must use its placeholders in the order %1,
            // %2.
            const int index = translation[i + 1].digitValue() - 1;
            result += index < values.size() ? values[index] : QString();
            // Skips the digit. Inserted values are never scanned: "%1 %2" with the values "%2" and
            // "b" gives "%2 b".
            ++i;
        } else {
            result += c;
        }
    }
    return result;
}

QString ShownLine(const QString& line) {
    if (line.isEmpty())
        return line;
    const QByteArray utf8 = line.toUtf8();
    // translate returns its source when it finds no translation, so an unchanged result means the
    // line has to be tried against the patterns.
    const QString exact = QCoreApplication::translate("Message", utf8.constData());
    if (exact != line)
        return exact;
    for (const Pattern& pattern : Patterns()) {
        const QRegularExpressionMatch match = pattern.match.match(line);
        // Entry 0 of the captured texts is the whole line, so the values start at 1.
        if (match.hasMatch())
            return WithValues(QCoreApplication::translate("Message", pattern.source),
                              match.capturedTexts().mid(1));
    }
    return line;
}

} // namespace

QString ShownText(const QString& text) {
    if (!WindowShowsEnglish())
        return text;
    QString shown;
    qsizetype start = 0;
    // Runs one past the end so that a last line without a break is handled too. For "a\r\nb" it
    // emits "a" with the carriage return, an empty line with the line feed, then "b", so the
    // breaks survive exactly.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\r' && text[i] != u'\n')
            continue;
        shown += ShownLine(text.mid(start, i - start));
        if (i < text.size())
            shown += text[i];
        start = i + 1;
    }
    return shown;
}
