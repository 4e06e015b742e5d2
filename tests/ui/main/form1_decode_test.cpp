// The main window on packed save states: the Tools menu's switch, the path
// boxes' tooltips, the closing message's read-as line, the member list and
// the decoding failures.

#include "form1_fixture.h"

#include <QRadioButton>
#include <QtTest>

#include <cstdlib>

namespace {

// Drives the main window through the fixture's session: small save states are written to its
// folder, packed by the gzip or zip command, chosen through dialog answers queued ahead of each
// click, and compared with the Difference method. The results are read from the recorded messages
// and lists, the path boxes' tooltips and the report on disk. A shell with gzip, zip and cp is
// needed to run them. readFile gives an empty array when a file cannot be opened, so a missing
// report shows up as a mismatch.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a shell command in `folder`; true when it succeeded.
bool run(const QString& folder, const QString& command)
{
    // The && ends the chain at the first step that fails, and the status is then not zero. Since
    // cd runs in the same shell, the command can use bare file names.
    return std::system(("cd '" + folder + "' && " + command).toLocal8Bit().constData()) == 0;
}

// The length is given, so the array holds exactly these six bytes.
const QByteArray One = QByteArray("\x01\x02\x03\x04\x05\x06", 6);
const QByteArray Two = QByteArray("\x01\x09\x03\x04\x05\x07", 6);
// The states differ at offsets 1 and 5, counted from 0: 2 against 9 and 6 against 7. Each row
// holds a running number, the offset and the two values, so the first is 1,1,2,9.
const QByteArray Report = "\"# Offset File1 File2\"\r\n1,1,2,9\r\n2,5,6,7\r\n";

} // namespace

class Form1DecodeTest : public Form1Fixture {
    Q_OBJECT

private slots:
    void packedPairIsDecoded();
    void zipMemberIsAskedFor();
    void failureNamesFileAndSwitch();
    void switchedOffComparesAsItIs();

private:
    // Writes one.sav and two.sav, packs them with `command` (run on each
    // name in turn) and chooses the packed files as File 1 and File 2.
    void choosePacked(const QString& pack, const QString& suffix);
};

void Form1DecodeTest::choosePacked(const QString& pack, const QString& suffix)
{
    writeFile(session->path(QStringLiteral("one.sav")), One);
    writeFile(session->path(QStringLiteral("two.sav")), Two);
    // The %1 in the command is replaced by each name in turn, and the second file is packed only
    // if the first one was.
    QVERIFY(run(session->folder.path(), pack.arg(QStringLiteral("one.sav")) + " && " + pack.arg(QStringLiteral("two.sav"))));
    session->dialogs.queueName(session->path(QStringLiteral("one.sav") + suffix));
    click(session->form->lblFile[0]);
    session->dialogs.queueName(session->path(QStringLiteral("two.sav") + suffix));
    click(session->form->lblFile[1]);
    // The output is always report.txt in the session's folder, whatever the packer.
    session->dialogs.queueName(session->path(QStringLiteral("report.txt")));
    click(session->form->lblOutput);
}

void Form1DecodeTest::packedPairIsDecoded()
{
    Form1& form = *session->form;
    // With -k gzip keeps the unpacked file, and with -n it stores neither name nor time, so the
    // packed bytes do not change from run to run.
    choosePacked(QStringLiteral("gzip -kn %1"), QStringLiteral(".gz"));
    // The format shows as soon as a file is chosen, the decoded size after
    // the compare.
    QCOMPARE(form.txtFile[0]->toolTip(), QStringLiteral("gzip"));
    // The buttons are indexed from 0, one below the value of their method.
    click(form.optMethod[int(marvek::SearchMethod::Difference) - 1]);
    click(form.cmdDifference);
    QCOMPARE(session->dialogs.messages,
             QStringList{QStringLiteral("Confirmation: Finished\nFile 1: gzip, 6 bytes decoded; File 2: gzip, 6 bytes decoded")});
    QCOMPARE(form.txtFile[0]->toolTip(), QStringLiteral("gzip, 6 bytes decoded"));
    QCOMPARE(form.txtFile[1]->toolTip(), QStringLiteral("gzip, 6 bytes decoded"));
    // The same report that the unpacked states give, so the compare worked on the decoded bytes.
    QCOMPARE(readFile(session->path(QStringLiteral("report.txt"))), Report);
}

void Form1DecodeTest::zipMemberIsAskedFor()
{
    // Both archives hold both states; the choice for File 1 serves File 2.
    Form1& form = *session->form;
    writeFile(session->path(QStringLiteral("one.sav")), One);
    writeFile(session->path(QStringLiteral("two.sav")), Two);
    QVERIFY(run(session->folder.path(), QStringLiteral("zip -q a.zip one.sav two.sav && cp a.zip b.zip")));
    session->dialogs.queueName(session->path(QStringLiteral("a.zip")));
    click(form.lblFile[0]);
    // File 2 is the plain state, so only File 1 brings up a list of members.
    session->dialogs.queueName(session->path(QStringLiteral("two.sav")));
    click(form.lblFile[1]);
    session->dialogs.queueName(session->path(QStringLiteral("report.txt")));
    click(form.lblOutput);
    QCOMPARE(form.txtFile[0]->toolTip(), QStringLiteral("zip archive"));
    QCOMPARE(form.txtFile[1]->toolTip(), QString());

    // The index of the member to pick: 0 is one.sav, the first in the list.
    session->dialogs.choices.enqueue(0);
    click(form.optMethod[int(marvek::SearchMethod::Difference) - 1]);
    click(form.cmdDifference);
    QCOMPARE(session->dialogs.lists.size(), 1);
    // The list is recorded as one string, with the prompt first and the members after it,
    // separated by bars. Only its two ends are checked, as the path in between changes from run to
    // run.
    QVERIFY2(session->dialogs.lists[0].endsWith(QStringLiteral("one.sav (6 bytes)|two.sav (6 bytes)")),
             qPrintable(session->dialogs.lists[0]));
    QVERIFY2(session->dialogs.lists[0].startsWith(QStringLiteral("Choose a member: File 1 \"")),
             qPrintable(session->dialogs.lists[0]));
    // zip keeps six bytes uncompressed because packing would not make them smaller, hence
    // "stored".
    QCOMPARE(session->dialogs.messages,
             QStringList{QStringLiteral("Confirmation: Finished\nFile 1: zip member one.sav (stored), 6 bytes decoded; "
                                        "File 2: as it is")});
    QCOMPARE(readFile(session->path(QStringLiteral("report.txt"))), Report);

    // Declining the list compares nothing.
    session->dialogs.messages.clear();
    // The first compare left a report, which has to go so that one found afterwards could only
    // come from the second.
    QFile::remove(session->path(QStringLiteral("report.txt")));
    click(form.cmdDifference);
    // The lists were not cleared, so the second one brings the count to 2, while the messages
    // start again from none.
    QCOMPARE(session->dialogs.lists.size(), 2);
    QCOMPARE(session->dialogs.messages.size(), 1);
    QVERIFY2(session->dialogs.messages[0].startsWith(QStringLiteral("Error: No member of the zip archive File 1")),
             qPrintable(session->dialogs.messages[0]));
    QVERIFY(!QFile::exists(session->path(QStringLiteral("report.txt"))));
}

void Form1DecodeTest::failureNamesFileAndSwitch()
{
    Form1& form = *session->form;
    choosePacked(QStringLiteral("gzip -kn %1"), QStringLiteral(".gz"));
    // A gzip file cut short: its data cannot decode.
    const QString damaged = session->path(QStringLiteral("one.sav.gz"));
    const QByteArray whole = readFile(damaged);
    // gzip ends with eight bytes of checksum and length. Dropping six cuts into these and leaves
    // the header whole, so the file still looks like gzip but cannot be decoded in full.
    writeFile(damaged, whole.left(whole.size() - 6));
    // Known contents in the output file, to show that a failed compare does not touch it.
    writeFile(session->path(QStringLiteral("report.txt")), "kept");
    click(form.optMethod[int(marvek::SearchMethod::Difference) - 1]);
    click(form.cmdDifference);
    QCOMPARE(session->dialogs.messages.size(), 1);
    const QString& text = session->dialogs.messages[0];
    QVERIFY2(text.startsWith(QStringLiteral("Error: Cannot decode File 1 \"") + damaged + QStringLiteral("\": ")),
             qPrintable(text));
    // Only the start and the end of the message are fixed here; the reason given between them is
    // left open.
    QVERIFY2(text.endsWith(QStringLiteral("; to compare it as it is, turn off Tools, Decode compressed files")),
             qPrintable(text));
    QCOMPARE(readFile(session->path(QStringLiteral("report.txt"))), QByteArray("kept"));
    QCOMPARE(readFile(damaged), whole.left(whole.size() - 6));
}

void Form1DecodeTest::switchedOffComparesAsItIs()
{
    Form1& form = *session->form;
    choosePacked(QStringLiteral("gzip -kn %1"), QStringLiteral(".gz"));
    // Decoding is on at the start, as packedPairIsDecoded relies on, so one trigger turns it off.
    // The tooltip must go at once, without choosing the file again.
    form.mnuDecode->trigger();
    QCOMPARE(form.txtFile[0]->toolTip(), QString());
    click(form.optMethod[int(marvek::SearchMethod::Difference) - 1]);
    click(form.cmdDifference);
    // The texts of a compare without decoding, and a report of the packed bytes.
    QCOMPARE(session->dialogs.messages.size(), 1);
    // The first text is compared whole, so a read-as line after "Finished" would fail the test.
    QVERIFY2(session->dialogs.messages[0] == QStringLiteral("Confirmation: Finished") ||
                 session->dialogs.messages[0].startsWith(QStringLiteral("Warning: File 2")),
             qPrintable(session->dialogs.messages[0]));
    // The gzip bytes are not the six bytes of the states, so a match with Report would mean that
    // the files were still decoded.
    QVERIFY(readFile(session->path(QStringLiteral("report.txt"))) != Report);
}

QTEST_MAIN(Form1DecodeTest)
#include "form1_decode_test.moc"
