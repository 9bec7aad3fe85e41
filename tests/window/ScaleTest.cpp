// The window on a scaled display (QT_SCALE_FACTOR, one process per scale):
// the layout grows as a whole, the artwork is drawn at the screen's pixels
// and no text is wider than the control that shows it.
#include "WindowFixture.h"
#include "WindowLanguage.h"
#include "WorkStatusText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <cmath>
#include <string>
#include <utility>

namespace {

double ScaleFactor() {
    bool ok = false;
    const double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok ? factor : 1.0;
}

// How far a text's ink reaches when the scaled screen draws it, in the
// window's units: drawn as the control draws it, at the screen's pixels,
// where hinting and rounding may make it wider than at 100 %.
double DrawnWidth(const QFont& font, const QString& text, double factor) {
    const int room = QFontMetrics(font).horizontalAdvance(text) * 2 + 50;
    QImage image(QSize(room, 4 * QFontMetrics(font).height()) * factor,
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(factor);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 0, room, 4 * QFontMetrics(font).height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    int right = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = image.width() - 1; x > right; --x)
            if (qGray(line[x]) < 192) {
                right = x;
                break;
            }
    }
    return (right + 1) / factor;
}

// What a control shows as text, without the mnemonic's marker.
QString TextShownBy(const QWidget* control) {
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(control))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        text = button->text();
    else if (const auto* box = qobject_cast<const QGroupBox*>(control))
        text = box->title();
    return text.remove(u'&');
}

// The room a control gives its text: a label's contents, a button's or check
// box's contents less its icon or indicator, a group box's title area.
double RoomForText(const QWidget* control) {
    if (qobject_cast<const QLabel*>(control))
        return control->contentsRect().width();
    if (const auto* check = qobject_cast<const QCheckBox*>(control)) {
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = check->text();
        return check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check).width();
    }
    if (const auto* button = qobject_cast<const QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        const QRect contents =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        return contents.width() - icon;
    }
    if (const auto* box = qobject_cast<const QGroupBox*>(control))
        return box->width() - 16;
    return control->width();
}

class WindowScaleTest : public WindowTest {
protected:
    void SetUp() override {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    const double factor = ScaleFactor();
};

TEST_F(WindowScaleTest, TheWholeLayoutGrowsWithTheScreen) {
    EXPECT_DOUBLE_EQ(window->devicePixelRatio(), factor);
    // The controls keep their places in the window's units, so every one of
    // them grows with the window, and the window fills the scaled size.
    const QSize logical = window->size();
    EXPECT_EQ(logical, QSize(759, 423));
    const QPixmap shot = window->grab();
    EXPECT_EQ(shot.size(), QSize(int(std::lround(logical.width() * factor)),
                                 int(std::lround(logical.height() * factor))));
    const QRect login = Find("btn_Login")->geometry();
    EXPECT_EQ(login, QRect(399, 3, 80, 29));
    const QRect erp = Find("pnl_CorpInstall")->geometry();
    EXPECT_EQ(erp, QRect(22, 47, 700, 37));
}

TEST_F(WindowScaleTest, TheArtworkIsDrawnAtTheScreensPixels) {
    for (const char* name : {"btn_Login", "btn_Stop", "btn_Close"}) {
        SCOPED_TRACE(name);
        const auto* button = Find<QPushButton>(name);
        const QPixmap icon = button->icon().pixmap(button->iconSize(), factor);
        // An icon stored at one size would come back at that size, to be
        // stretched (blurred) on the screen.
        EXPECT_EQ(icon.size(), button->iconSize() * factor);
        EXPECT_DOUBLE_EQ(icon.devicePixelRatio(), factor);
    }
    const QPixmap windowIcon = window->windowIcon().pixmap(QSize(32, 32), factor);
    EXPECT_EQ(windowIcon.size(), QSize(32, 32) * factor);
}

// No text of `window` is wider than its control; the tightest fit is
// recorded with the test's result.
void ExpectEveryTextFits(TCMInstaller& window, double factor) {
    // The widest texts the status and rate lines show during a run.
    FindControl<QLabel>(window, "lblStatus")
        ->setText(WorkStatusText(FtpClient::Direction::Read, 2147483648.0, 2147483648.0));
    FindControl<QLabel>(window, "rateLine")
        ->setText(TransferRateText(999.9e6, 999 * 3600 + 59 * 60 + 59));
    int checked = 0;
    std::pair<double, QString> tightest{1e9, {}};
    for (QWidget* control : window.findChildren<QWidget*>()) {
        const QString text = TextShownBy(control);
        if (text.isEmpty())
            continue;
        SCOPED_TRACE(control->objectName().toStdString() + ": " + text.toStdString());
        const double spare = RoomForText(control) - DrawnWidth(control->font(), text, factor);
        EXPECT_GE(spare, 0);
        if (spare < tightest.first)
            tightest = {spare, control->objectName()};
        ++checked;
    }
    EXPECT_GE(checked, 20);
    ::testing::Test::RecordProperty("tightest_control", tightest.second.toStdString());
    ::testing::Test::RecordProperty("tightest_spare_units", std::to_string(tightest.first));
}

TEST_F(WindowScaleTest, NoTextIsWiderThanItsControl) {
    ExpectEveryTextFits(*window, factor);
}

TEST_F(WindowScaleTest, NoEnglishTextIsWiderThanItsControl) {
    UseWindowLanguage(QStringLiteral("en"));
    TCMInstaller english(std::make_unique<ScriptedPrompts>());
    english.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&english));
    ExpectEveryTextFits(english, factor);
    UseWindowLanguage(QStringLiteral("ko"));
}

} // namespace
