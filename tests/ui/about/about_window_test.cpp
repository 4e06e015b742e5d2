// The About window on the offscreen platform: layout against the centring
// formulas, the separator, focus, keys and modality.
#include "app_info.h"
#include "fake_sys_info_platform.h"
#include "fake_user_dialogs.h"
#include "frm_about.h"
#include "line_control.h"
#include "modal_window_check.h"
#include "twips.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

// The outer width of a shown window, in twips, as the window system has it.
double outerTwips(const QWidget& window)
{
    // frameGeometry takes in the window frame, which width() leaves out.
    return twips::fromPixels(window.frameGeometry().width());
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name and _data at its end. Each
// test builds its own fakes and window, so no state passes from one to the next. The fakes are
// declared before the window and so outlive it.
class TestAboutWindow : public QObject {
    Q_OBJECT
private slots:
    void aboutWindowFrame();
    void aboutLabelsCentredOnOuterWidth();
    void aboutSeparatorIsEngraved_data();
    void aboutSeparatorIsEngraved();
    void aboutFocusAndTabOrder();
    void aboutKeys_data();
    void aboutKeys();
    void isModalAndCentred();
};

void TestAboutWindow::aboutWindowFrame()
{
    QWidget owner;
    // Showing the owner gives it a native window. Without one its windowHandle() would be null,
    // and the check of the transient parent below would prove nothing.
    owner.show();
    FakeUserDialogs dialogs;
    FakeSysInfoPlatform platform;
    // The owner is declared before the window, so the window goes first and leaves its parent's
    // list of children. In the other order the owner would delete an object that lives on the
    // stack.
    frmAbout window(dialogs, platform, &owner);
    window.show();

    QCOMPARE(window.objectName(), QStringLiteral("frmAbout"));
    QCOMPARE(window.windowTitle(), QStringLiteral("About ") + QString::fromUtf8(AppInfo::Name));
    // The separator's two lines by their indexed name: the white one of
    // width 2 is Line1(0), the grey one above it Line1(1).
    QCOMPARE(window.findChild<LineControl*>(QStringLiteral("Line1(0)")), window.Line1[0]);
    QCOMPARE(window.findChild<LineControl*>(QStringLiteral("Line1(1)")), window.Line1[1]);
    QCOMPARE(window.Line1[0]->borderColor(), QColor(255, 255, 255));
    QCOMPARE(window.Line1[0]->borderWidth(), 2);
    QCOMPARE(window.Line1[1]->borderColor(), QColor(128, 128, 128));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    QCOMPARE(window.minimumSize(), QSize(382, 207));
    QCOMPARE(window.maximumSize(), QSize(382, 207));
    // The mask singles out the window type; the same flags also hold the button hints tested
    // below.
    QCOMPARE(window.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(!(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(window.windowFlags() & Qt::WindowCloseButtonHint);
    // Owned by the main window: no task-bar entry of its own.
    QCOMPARE(window.windowHandle()->transientParent(), owner.windowHandle());
    const QImage picture = window.grab().toImage();
    // A point three pixels in from the lower left corner, clear of the labels and buttons, shows
    // the bare background.
    QCOMPARE(picture.pixel(3, picture.height() - 3), qRgb(192, 192, 192));
}

void TestAboutWindow::aboutLabelsCentredOnOuterWidth()
{
    FakeUserDialogs dialogs;
    FakeSysInfoPlatform platform;
    frmAbout window(dialogs, platform);
    window.show();

    QCOMPARE(window.lblTitle->text(), QString::fromUtf8(AppInfo::Name));
    QCOMPARE(window.lblVersion->text(), QStringLiteral("Version ") + QString::fromUtf8(AppInfo::Version));
    QCOMPARE(window.lblCredit->text(), QStringLiteral("Dorvin!"));
    for (QLabel* label : {window.lblTitle, window.lblVersion, window.lblCredit}) {
        // The centring below works from the label widths, so each label must be exactly as wide as
        // its text needs.
        QCOMPARE(label->size(), label->sizeHint());
    }

    const double outer = outerTwips(window);
    // This makes sure that the platform draws a frame. With equal outer and inner widths, a window
    // centred on the inner width would pass as well.
    QVERIFY(outer > twips::fromPixels(window.width()));
    QCOMPARE(window.outerWidthTwips(), outer);
    const double title = twips::fromPixels(window.lblTitle->width());
    const double version = twips::fromPixels(window.lblVersion->width());
    // Title and version are centred as one group with a gap of 100 twips. With an outer width of
    // 6000, a title of 1500 and a version of 1400, the title starts at 1500 and the version at
    // 3100. The version ends at 4500, which leaves 1500 on the right too.
    const double titleLeft = (outer - title - version - 100.0) / 2.0;
    QCOMPARE(window.lblTitle->pos(), QPoint(twips::toPixels(titleLeft), 0));
    QCOMPARE(window.lblVersion->pos(), QPoint(twips::toPixels(titleLeft + title + 100.0), 0));
    const double credit = twips::fromPixels(window.lblCredit->width());
    QCOMPARE(window.lblCredit->pos(), QPoint(twips::toPixels((outer - credit) / 2.0), twips::toPixels(480)));

    QVERIFY(window.lblDescription->wordWrap());
    QCOMPARE(window.lblDescription->text(),
             QStringLiteral("A program that will compare 2 files by various methods to determine the location of any "
                            "differences in the 2 files. This can be used to hack savestates, which is what it was in "
                            "fact created for."));
    QCOMPARE(window.lblDescription->geometry().topLeft(), QPoint(twips::toPixels(960), twips::toPixels(1080)));
    QCOMPARE(window.lblDescription->width(), twips::toPixels(4215));
    // The width is fixed and the height follows from the wrapped text, so it changes with the
    // font. The next check makes sure that the text really takes more than two lines.
    QCOMPARE(window.lblDescription->height(), window.lblDescription->heightForWidth(twips::toPixels(4215)));
    QVERIFY(window.lblDescription->height() > 2 * window.lblDescription->fontMetrics().height());
}

// The rows probe both sides of each edge. The grey line is row 163 and starts at column 6; the
// white one fills rows 164 and 165 from column 7 to 376. The shift of one pixel right and down
// gives the engraved look, so column 6 of row 164 must still show the surface.
void TestAboutWindow::aboutSeparatorIsEngraved_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QRgb>("color");
    const QRgb grey = qRgb(128, 128, 128);
    const QRgb white = qRgb(255, 255, 255);
    const QRgb surface = qRgb(192, 192, 192);
    QTest::newRow("above the grey line") << 162 << 200 << surface;
    QTest::newRow("grey line") << 163 << 200 << grey;
    QTest::newRow("grey line, left end") << 163 << 6 << grey;
    QTest::newRow("left of the grey line") << 163 << 5 << surface;
    QTest::newRow("white line, first row") << 164 << 200 << white;
    QTest::newRow("white line, second row") << 165 << 200 << white;
    QTest::newRow("below the white line") << 166 << 200 << surface;
    QTest::newRow("grey line's corner, left of the white") << 164 << 6 << surface;
    QTest::newRow("white line, left end") << 164 << 7 << white;
    QTest::newRow("white line, right end") << 165 << 376 << white;
    QTest::newRow("right of both lines") << 164 << 377 << surface;
}

void TestAboutWindow::aboutSeparatorIsEngraved()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QRgb, color);
    FakeUserDialogs dialogs;
    FakeSysInfoPlatform platform;
    frmAbout window(dialogs, platform);
    window.show();

    const QImage picture = window.grab().toImage();
    // pixel takes x before y, hence the column first.
    QCOMPARE(QColor(picture.pixel(column, row)), QColor(color));
}

void TestAboutWindow::aboutFocusAndTabOrder()
{
    FakeUserDialogs dialogs;
    FakeSysInfoPlatform platform;
    frmAbout window(dialogs, platform);
    window.show();

    QCOMPARE(window.focusWidget(), window.cmdOK);
    QVERIFY(window.cmdOK->isDefault());
    QCOMPARE(window.cmdSysInfo->text(), QStringLiteral("&System Info..."));
    // Two Tabs lead back to the OK button, which shows that the tab order holds just these two
    // buttons.
    QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    QCOMPARE(window.focusWidget(), window.cmdSysInfo);
    QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    QCOMPARE(window.focusWidget(), window.cmdOK);
}

// Enter goes to the button that has the focus: on System Info it runs that command and leaves the
// window open, although OK is the default button. Escape closes the window from either button.
void TestAboutWindow::aboutKeys_data()
{
    QTest::addColumn<bool>("onSysInfo");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("runsSysInfo");
    QTest::newRow("Escape at opening") << false << int(Qt::Key_Escape) << true << false;
    QTest::newRow("Enter at opening") << false << int(Qt::Key_Return) << true << false;
    QTest::newRow("keypad Enter at opening") << false << int(Qt::Key_Enter) << true << false;
    QTest::newRow("Escape on System Info") << true << int(Qt::Key_Escape) << true << false;
    QTest::newRow("Enter on System Info") << true << int(Qt::Key_Return) << false << true;
}

void TestAboutWindow::aboutKeys()
{
    QFETCH(bool, onSysInfo);
    QFETCH(int, key);
    QFETCH(bool, closes);
    QFETCH(bool, runsSysInfo);
    FakeUserDialogs dialogs;
    FakeSysInfoPlatform platform;
    frmAbout window(dialogs, platform);
    window.show();
    if (onSysInfo) {
        window.cmdSysInfo->setFocus();
    }
    QCOMPARE(window.focusWidget(), onSysInfo ? window.cmdSysInfo : window.cmdOK);

    // The key goes to the widget with the focus, as typed input would; what the button does not
    // use travels on to the window.
    QTest::keyClick(window.focusWidget(), Qt::Key(key));

    QCOMPARE(window.isVisible(), !closes);
    // The fake registry is empty: running System Info looks and says so.
    QCOMPARE(!platform.openAttempts.isEmpty(), runsSysInfo);
    // The single message also shows that the command ran once for one key press.
    QCOMPARE(dialogs.messages.size(), runsSysInfo ? 1 : 0);
}

void TestAboutWindow::isModalAndCentred()
{
    FakeUserDialogs dialogs;
    FakeSysInfoPlatform platform;
    // The check supplies the owner, so it gets a function that builds the window and not a
    // finished one.
    checkModalAndCentred([&](QWidget& owner) { return std::make_unique<frmAbout>(dialogs, platform, &owner); });
}

// Supplies main with a QApplication. The .moc file is included below because the Q_OBJECT class is
// declared in this source file.
QTEST_MAIN(TestAboutWindow)
#include "about_window_test.moc"
