// Faults met from the main window: special files chosen as inputs, reports
// that cannot be written or would overwrite an input, and pasted values that
// are out of the ordinary. The inputs must come through unchanged.

#include "form1_fixture.h"
#include "paint_counter.h"
#include "progress_bar_painter.h"

#include <QCryptographicHash>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <cerrno>
#include <functional>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns the 32 raw bytes of the SHA-256 digest of the whole file. A file that cannot be opened
// gives a 12-character marker instead, which cannot equal a digest, so an input that was readable
// before a scan and is gone after it shows up as a difference.
QByteArray checksum(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArrayLiteral("<unreadable>");
    }
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Reads without QIODevice::Text, so the \r\n line ends of a report reach the comparison as they
// stand on the disk.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArrayLiteral("<unreadable>");
}

// Takes whole numbers so that a test can list byte values, zeros among them, without casts; a
// string literal would end at its first zero byte. Each number is cut down to one char, so values
// should stay within 0 to 255.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values) {
        out.append(static_cast<char>(v));
    }
    return out;
}

// Makes the special file or path of a row in the session's folder and puts
// its name in `path`.
using MakePath = std::function<void(Form1Session& session, QString& path)>;
// What happens to a chosen path before the comparison runs.
using AfterChoice = std::function<void(const QString& path)>;
// What another program does to File 1 while the scan runs.
using Interference = std::function<void(Form1Session& session)>;

} // namespace

// The macro specializes a Qt template and must stand at global scope, which is why the anonymous
// namespace closes first. Without it QFETCH and addColumn could not carry these function types
// through a QVariant.
Q_DECLARE_METATYPE(MakePath)
Q_DECLARE_METATYPE(AfterChoice)
Q_DECLARE_METATYPE(Interference)

class Form1FaultsTest : public Form1Fixture {
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order of their declaration and takes a slot ending in _data
    // as the table of the slot named without that ending.
    void specialInput_data();
    void specialInput();
    void badReport_data();
    void badReport();
    void pastedValues_data();
    void pastedValues();
    void inputChangedDuringScan_data();
    void inputChangedDuringScan();
    void replacingAFileThatIsNotAReport_data();
    void replacingAFileThatIsNotAReport();
};

void Form1FaultsTest::specialInput_data()
{
    QTest::addColumn<MakePath>("makeSpecial");
    // The row stores a function, not a path: Qt Test fills the table before init() makes a
    // session, so there is no folder yet to put anything in.
    QTest::newRow("folder") << MakePath([](Form1Session& session, QString& special) {
        special = session.path(QStringLiteral("a folder"));
        QVERIFY(QDir().mkdir(special));
    });
    // Opening a FIFO for reading waits until some process opens it for writing. Nobody does here,
    // so a plain blocking open in the window would hang the test rather than fail it.
    QTest::newRow("fifo") << MakePath([](Form1Session& session, QString& special) {
        special = session.path(QStringLiteral("a fifo"));
        // mkfifo takes bytes, and the session's folder has a non-ASCII name, so the path goes
        // through Qt's file name encoding first.
        QCOMPARE(::mkfifo(QFile::encodeName(special).constData(), 0600), 0);
    });
    // This device opens and reads without trouble but has no end, so reading up to the end of the
    // file would not finish. It exists already, hence the unused session.
    QTest::newRow("character device")
        << MakePath([](Form1Session&, QString& special) { special = QStringLiteral("/dev/zero"); });
}

// Starts from two good inputs, then chooses a special file as File 1. The refusal is silent at the
// choice and is reported by the next click on the compare button.
void Form1FaultsTest::specialInput()
{
    QFETCH(MakePath, makeSpecial);
    Form1Session& session = *this->session;
    session.chooseFiles(bytes({1, 2, 3}), bytes({1, 9, 3}));
    const QString good = session.form->txtFile[0]->text();

    QString special;
    makeSpecial(session, special);
    // A failed QVERIFY or QCOMPARE inside the lambda returns from the lambda alone, so the test
    // has to look for the failure and stop here itself.
    if (QTest::currentTestFailed()) {
        return;
    }
    // The choice fails silently, without blocking on a FIFO; the path box
    // keeps the file that was shown.
    session.dialogs.queueName(special);
    click(session.form->lblFile[0]);
    QCOMPARE(session.form->txtFile[0]->text(), good);
    QVERIFY(session.dialogs.messages.isEmpty());

    session.form->optMethod[2]->setChecked(true);
    QTest::mouseClick(session.form->cmdDifference, Qt::LeftButton);
    QCOMPARE(session.dialogs.messages.size(), 1);
    const QString message = session.dialogs.messages.constFirst();
    // The message names the special file although the box still shows the good one: the last
    // choice counts for the scan. The reason after the colon differs between the kinds of file and
    // is left open.
    QVERIFY2(message.startsWith(QStringLiteral("Error: Cannot read File 1 \"") + special + QStringLiteral("\": ")),
             qPrintable(message));
    // chooseFiles() named this report but did not create it, so its absence shows that the click
    // was refused before the output was opened.
    QVERIFY(!QFile::exists(session.path(QStringLiteral("report.txt"))));
}

// Each row makes a report path, may spoil it after it was chosen, and gives a text that the error
// must contain. System reasons come from strerror, so they follow the wording of the machine the
// test runs on.
void Form1FaultsTest::badReport_data()
{
    QTest::addColumn<MakePath>("makeReport");
    QTest::addColumn<AfterChoice>("afterChoice");
    QTest::addColumn<QString>("reason");
    const AfterChoice nothing = [](const QString&) {};
    // On Linux this device can be opened for writing, but writes to it fail with ENOSPC. The error
    // therefore appears when data goes out, not when the report is opened.
    QTest::newRow("full disk") << MakePath([](Form1Session&, QString& report) { report = QStringLiteral("/dev/full"); })
                               << nothing << QString::fromLocal8Bit(std::strerror(ENOSPC));
    // The folder existed when the report was chosen and went away after.
    QTest::newRow("folder removed") << MakePath([](Form1Session& session, QString& report) {
        const QString folder = session.path(QStringLiteral("reports ä"));
        // rmdir removes empty folders alone, so the later step also relies on the choice of a
        // report not creating the file.
        QVERIFY(QDir().mkdir(folder));
        report = folder + QStringLiteral("/report.txt");
    }) << AfterChoice([](const QString& report) { QVERIFY(QDir().rmdir(QFileInfo(report).path())); })
                                    << QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("a folder") << MakePath([](Form1Session& session, QString& report) {
        report = session.path(QStringLiteral("just a folder"));
        QVERIFY(QDir().mkdir(report));
    }) << nothing << QString::fromLocal8Bit(std::strerror(EISDIR));
    // A hard link is a second name for the same file. Comparing the two paths as text finds no
    // match, yet opening the report for writing would empty File 1. The link can be made because
    // badReport() writes the inputs before it calls this function.
    QTest::newRow("hard link to File 1") << MakePath([](Form1Session& session, QString& report) {
        report = session.path(QStringLiteral("hard.txt"));
        const QString one = session.path(QStringLiteral("one.sav"));
        QCOMPARE(::link(QFile::encodeName(one).constData(), QFile::encodeName(report).constData()), 0);
    }) << nothing << QStringLiteral("is File 1 itself");
    // On Unix QFile::link makes a symbolic link, so writing to the report would follow it into
    // File 2.
    QTest::newRow("symbolic link to File 2") << MakePath([](Form1Session& session, QString& report) {
        report = session.path(QStringLiteral("soft.txt"));
        QVERIFY(QFile::link(session.path(QStringLiteral("two.sav")), report));
    }) << nothing << QStringLiteral("is File 2 itself");
}

// The order matters: write the inputs, take their checksums, make the report path, choose it,
// spoil it, and only then compare.
void Form1FaultsTest::badReport()
{
    QFETCH(MakePath, makeReport);
    QFETCH(AfterChoice, afterChoice);
    QFETCH(QString, reason);
    Form1Session& session = *this->session;
    session.chooseFiles(bytes({1, 2, 3, 4}), bytes({1, 9, 3, 8}));
    const QString one = session.path(QStringLiteral("one.sav"));
    const QString two = session.path(QStringLiteral("two.sav"));
    // Taken before the links are made, so the later checks cover everything done through a second
    // name of an input.
    const QByteArray before1 = checksum(one);
    const QByteArray before2 = checksum(two);

    QString report;
    makeReport(session, report);
    if (QTest::currentTestFailed()) {
        return;
    }
    session.dialogs.queueName(report);
    click(session.form->lblOutput);
    // A report path is accepted as it is, even one that cannot be written; the trouble is reported
    // at the click. This differs from an input, where a failed choice leaves the old name in the
    // box.
    QCOMPARE(session.form->txtOutput->text(), report);
    afterChoice(report);
    if (QTest::currentTestFailed()) {
        return;
    }

    session.form->optMethod[2]->setChecked(true);
    QTest::mouseClick(session.form->cmdDifference, Qt::LeftButton);
    QCOMPARE(session.dialogs.messages.size(), 1);
    const QString message = session.dialogs.messages.constFirst();
    QVERIFY2(message.startsWith(QStringLiteral("Error: ")), qPrintable(message));
    QVERIFY2(message.contains(QLatin1Char('"') + report + QLatin1Char('"')), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    // In the two link rows this is the main check: a report written through the link would have
    // replaced the bytes of the input.
    QCOMPARE(checksum(one), before1);
    QCOMPARE(checksum(two), before2);
}

// The column `refused` marks a value above the limit of the chosen width, here 1 byte. The last
// column is the value the engine must hold afterwards, 0 after a refusal.
void Form1FaultsTest::pastedValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<qint64>("zeroValue");
    // The largest double is about 1.8e308, so this text has to count as too high rather than as
    // something unreadable with the value 0.
    QTest::newRow("exponent beyond a double") << "1e400" << true << qint64(0);
    // There is an upper limit but no refusal at the lower end: -1e30 lies below the smallest
    // 64-bit value, about -9.2e18, and the zero value stops at that smallest value.
    QTest::newRow("negative beyond 64 bits") << "-1e30" << false << std::numeric_limits<qint64>::min();
    QTest::newRow("ten thousand digits") << QString(10000, QLatin1Char('9')) << true << qint64(0);
    QTest::newRow("ten thousand letters") << QString(10000, QLatin1Char('x')) << false << qint64(0);
    // The number is read from the start of the text up to the first character that does not fit:
    // "ü12" gives 0 and "12ü" gives 12, while the box keeps the whole text.
    QTest::newRow("non-ASCII then digits") << QStringLiteral("ü12") << false << qint64(0);
    QTest::newRow("digits then non-ASCII") << QStringLiteral("12ü") << false << qint64(12);
    QTest::newRow("lone minus") << "-" << false << qint64(0);
    QTest::newRow("lone point") << "." << false << qint64(0);
    QTest::newRow("lone e") << "e" << false << qint64(0);
}

void Form1FaultsTest::pastedValues()
{
    QFETCH(QString, text);
    QFETCH(bool, refused);
    QFETCH(qint64, zeroValue);
    Form1Session& session = *this->session;
    paste(session.form->txtZero, text);
    const marvek::Comparer& engine = session.form->comparer();
    QCOMPARE(engine.ZeroValue(), zeroValue);
    if (refused) {
        QCOMPARE(session.dialogs.messages,
                 QStringList{QStringLiteral("Warning: Raise byte level if you want a higher zero value")});
        // With no earlier accepted text to go back to, the refused box shows 0, the value the
        // engine now holds.
        QCOMPARE(session.form->txtZero->text(), QStringLiteral("0"));
    } else {
        QVERIFY(session.dialogs.messages.isEmpty());
        QCOMPARE(session.form->txtZero->text(), text);
    }

    // The exact boxes take the same texts, unrounded; a refusal of a first
    // entry empties the box and sets the value to 0.
    session.dialogs.messages.clear();
    session.form->optMethod[1]->setChecked(true);
    paste(session.form->txtExact[0], text);
    QVERIFY(engine.ExactValues()[0].has_value());
    QCOMPARE(session.dialogs.messages.size(), refused ? 1 : 0);
    QCOMPARE(session.form->txtExact[0]->text(), refused ? QString() : text);
    // ReadNumber is the engine's own reading of a text, so -1e30 must arrive here as that double,
    // not cut to 64 bits as the zero value is.
    QCOMPARE(*engine.ExactValues()[0], refused ? 0.0 : marvek::Comparer::ReadNumber(text.toStdString()));
}

// Two ways of changing File 1 under a running scan: the same file made shorter, or another file
// put under its name.
void Form1FaultsTest::inputChangedDuringScan_data()
{
    QTest::addColumn<Interference>("interference");
    QTest::addColumn<QString>("expected");
    QTest::newRow("File 1 truncated") << Interference([](Form1Session& session) {
        QVERIFY(QFile::resize(session.path(QStringLiteral("one.sav")), 1000));
    }) << "became shorter during the comparison";
    QTest::newRow("File 1 replaced") << Interference([](Form1Session& session) {
        const QString other = session.path(QStringLiteral("other.sav"));
        writeFile(other, QByteArray(10, '\x01'));
        // rename puts the new file in place of the old one in a single step, where QFile::rename
        // would refuse an existing target. A handle opened earlier still reads the old bytes, so a
        // short read cannot reveal this case.
        QCOMPARE(::rename(QFile::encodeName(other).constData(),
                          QFile::encodeName(session.path(QStringLiteral("one.sav"))).constData()),
                 0);
    }) << "was replaced by another file during the comparison";
}

void Form1FaultsTest::inputChangedDuringScan()
{
    QFETCH(Interference, interference);
    QFETCH(QString, expected);
    Form1Session& session = *this->session;
    // Three chunks of reading, so the scan is under way at the first tick.
    const QByteArray contents(3 << 20, '\x07');
    session.chooseFiles(contents, contents);
    const QString one = session.path(QStringLiteral("one.sav"));
    const QString two = session.path(QStringLiteral("two.sav"));
    // File 1 is changed on purpose, so File 2 is the one whose bytes must come through.
    const QByteArray before2 = checksum(two);
    session.form->optMethod[2]->setChecked(true);

    // Paint 1 clears the bar; paint 2 shows the first tick.
    QVERIFY(session.exposed);
    // The click below returns when the scan is over, so the change has to be made from inside it,
    // by the paint of the bar.
    new PaintCounter(session.form->pic1, 2, [&] { interference(session); });
    QTest::mouseClick(session.form->cmdDifference, Qt::LeftButton);
    QCOMPARE(session.dialogs.messages.size(), 1);
    const QString message = session.dialogs.messages.constFirst();
    QVERIFY2(message.startsWith(QStringLiteral("Error: File 1 \"") + one + QLatin1Char('"')), qPrintable(message));
    QVERIFY2(message.contains(expected), qPrintable(message));
    QCOMPARE(checksum(two), before2);
}

QTEST_MAIN(Form1FaultsTest)
#include "form1_faults_test.moc"

void Form1FaultsTest::replacingAFileThatIsNotAReport_data()
{
    QTest::addColumn<QByteArray>("earlier");  // the output file before; empty: none
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("answer");          // UserDialogs::Answer
    QTest::addColumn<bool>("replaced");
    // These bytes do not begin with the heading line of a report, which is what sets a foreign
    // file apart from an earlier report in this table.
    const QByteArray save = bytes({0x53, 0x41, 0x56, 0x45, 0, 1, 2, 3});
    const auto yes = static_cast<int>(UserDialogs::Answer::Yes);
    const auto no = static_cast<int>(UserDialogs::Answer::No);
    QTest::newRow("a save state, No") << save << true << no << false;
    QTest::newRow("a save state, Yes") << save << true << yes << true;
    // No is queued though no question is due: had the window asked, the old report would have
    // stayed and the row would fail.
    QTest::newRow("an earlier report") << QByteArray("\"# Offset File1 File2\"\r\n1,7,0,1\r\n") << false << no << true;
    QTest::newRow("an empty file") << QByteArray() << false << no << true;
}

// A save state chosen as the output file by mistake is replaced only after
// the user's yes. The question comes after the checks and before the bar
// moves; No ends the click as a refused check does, the file untouched.
void Form1FaultsTest::replacingAFileThatIsNotAReport()
{
    QFETCH(QByteArray, earlier);
    QFETCH(bool, asked);
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    Form1Session& session = *this->session;
    session.chooseFiles(bytes({1, 2, 3, 4}), bytes({1, 9, 3, 8}));
    const QString report = session.path(QStringLiteral("report.txt"));
    // For the empty row this makes a file of 0 bytes, so the name exists when the scan starts.
    writeFile(report, earlier);
    const QByteArray before = checksum(report);
    session.dialogs.answers.enqueue(static_cast<UserDialogs::Answer>(answer));
    auto* bar = session.form->pic1;
    const QImage blank = bar->image();

    // A refused check asks nothing: the question is the last step before
    // the scan.
    session.form->optMethod[1]->setChecked(true);
    // No exact values were entered, so this click is refused. The queued answer must still be
    // unused for the click that follows.
    QTest::mouseClick(session.form->cmdExact, Qt::LeftButton);
    QVERIFY(session.dialogs.questions.isEmpty());
    session.dialogs.messages.clear();

    session.form->optMethod[2]->setChecked(true);
    QTest::mouseClick(session.form->cmdDifference, Qt::LeftButton);
    if (asked) {
        QCOMPARE(session.dialogs.questions.size(), 1);
        const QString question = session.dialogs.questions.constFirst();
        QVERIFY2(question.startsWith(QStringLiteral("Output file: ")), qPrintable(question));
        QVERIFY2(question.contains(QLatin1Char('"') + report + QLatin1Char('"')), qPrintable(question));
    } else {
        QVERIFY(session.dialogs.questions.isEmpty());
    }
    if (replaced) {
        QCOMPARE(session.dialogs.messages, QStringList{QStringLiteral("Confirmation: Finished")});
        // The inputs differ at offset 1, 2 against 9, and at offset 3, 4 against 8. Comparing the
        // whole file also shows that nothing of the earlier bytes is left behind the new report.
        QCOMPARE(contents(report), QByteArray("\"# Offset File1 File2\"\r\n1,1,2,9\r\n2,3,4,8\r\n"));
    } else {
        // After No there is neither an error nor a confirmation, and the bar was not even cleared.
        QVERIFY(session.dialogs.messages.isEmpty());
        QCOMPARE(checksum(report), before);
        QCOMPARE(bar->image(), blank);
    }
}
