// GetKeyValue and StartSysInfo of the About window over a fake platform
// layer, and the layer used on systems without a registry.
#include "fake_sys_info_platform.h"
#include "fake_user_dialogs.h"
#include "frm_about.h"
#include "key_value_error.h"
#include "path_sys_info_platform.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QByteArray toolKey = QByteArrayLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
// The second place to look: it names a folder, to which the program's file name still has to be
// added, while the first key names the program itself.
const QByteArray folderKey = QByteArrayLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");
const QString unavailable = QStringLiteral("System Information Is Unavailable At This Time");
constexpr std::uint32_t localMachine = 0x80000002u;
// These two share the column of the registry types, so that one table row can also describe a
// missing key or value.
constexpr int noKey = -1;   // as a value type: the key itself is missing
constexpr int noValue = 0;  // the key is there, the value is not

// Bytes of a literal, embedded and explicit zero bytes included.
template <std::size_t N>
QByteArray bytes(const char (&text)[N])
{
    // N counts the zero byte the compiler adds, and only that one is dropped: "Hello\0" gives six
    // bytes. Building from the pointer alone would stop at the first zero byte and lose the cases
    // these tests are about.
    return QByteArray(text, static_cast<qsizetype>(N - 1));
}

// Sets up one of three states: no key at all, a key without the value, or a key with the value.
// The caller under test meets the first at the open and the second at the query.
void addLookup(FakeSysInfoPlatform& platform, const QByteArray& key, const QByteArray& name, int type,
               const QByteArray& data)
{
    if (type == noKey) {
        return;
    }
    platform.addKey(key);
    if (type != noValue) {
        platform.addValue(key, name, static_cast<std::uint32_t>(type), data);
    }
}

// An executable named `name` in `folder` that exits at once.
QString writeProgram(const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(name);
    // A link to the system's `true` program serves as the executable. The result is an empty
    // string when that program is not found or the link cannot be made, so callers can test it.
    const QString exitAtOnce = QStandardPaths::findExecutable(QStringLiteral("true"));
    return !exitAtOnce.isEmpty() && QFile::link(exitAtOnce, path) ? path : QString();
}

} // namespace

// The slots up to startSysInfoLeavesWindowOpenAndStartsAgain run the window over the in-memory
// registry. Those named pathLayer use PathSysInfoPlatform with real files in a temporary folder,
// some through the window and some by calling the layer directly.
class TestSysInfo : public QObject {
    Q_OBJECT

private slots:
    void getKeyValue_data();
    void getKeyValue();
    void startSysInfo_data();
    void startSysInfo();
    void startSysInfoLeavesWindowOpenAndStartsAgain();
    void pathLayerAnswersWithFirstProgramFound();
    void pathLayerWithoutProgramShowsMessage();
    void pathLayerRefusesTooSmallBuffer();
    void pathLayerFileExists_data();
    void pathLayerFileExists();
    void pathLayerStartProgram_data();
    void pathLayerStartProgram();
};

// Three outcomes are told apart: a true result, a false one, and a KeyValueError. The text is
// checked in each case, as the caller's string is emptied even when the lookup fails.
void TestSysInfo::getKeyValue_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("expectError");
    QTest::addColumn<bool>("expectResult");
    QTest::addColumn<QString>("expectText");

    // 1023 letters and a zero byte make 1024 bytes, exactly the buffer size the fake insists on.
    const QByteArray fullText = QByteArray(1023, 'a') + QByteArray(1, '\0');
    QTest::newRow("text ending in a zero byte") << 1 << bytes("Hello\0") << false << true << "Hello";
    QTest::newRow("text without a final zero byte") << 1 << bytes("Hello") << false << true << "Hello";
    QTest::newRow("text of one zero byte") << 1 << bytes("\0") << false << true << "";
    QTest::newRow("text filling the buffer") << 1 << fullText << false << true << QString(1023, 'a');
    // One byte more than the buffer holds: the query fails with errorMoreData and the lookup gives
    // false, not a shortened text.
    QTest::newRow("text longer than the buffer") << 1 << QByteArray(1025, 'a') << false << false << "";
    // A value that exists but has no bytes is the one case that throws.
    QTest::newRow("value without data") << 1 << QByteArray() << true << false << "";
    // The bytes are read from last to first. The final zero byte is cut as it is for text, which
    // leaves 00, 12, 34, or 4660 in decimal. The lost byte was the highest, so the number does not
    // change.
    QTest::newRow("32-bit value, final zero byte cut") << 4 << bytes("\x34\x12\x00\x00") << false << true
                                                      << "4660";  // &h001234
    // Each byte must give two hex digits. Here 01, 0A, 05 make 68101; without the leading zeros
    // they would run together as 1A5, which is 421.
    QTest::newRow("32-bit value with a byte below 16") << 4 << bytes("\x05\x0A\x01\x00") << false << true
                                                      << "68101";  // &h010A05
    // The last byte is not zero, so nothing is cut and all four count. The result must be
    // unsigned: as a signed 32-bit number it would come out negative.
    QTest::newRow("32-bit value of four bytes, high bit set") << 4 << bytes("\x0F\x00\x00\x81") << false << true
                                                             << "2164260879";  // &h8100000F
    // An unhandled type still counts as found, but with an empty text. StartSysInfo therefore
    // takes it for a tool path, as a row further down shows.
    QTest::newRow("value of another type") << 3 << bytes("C:\\tool.exe\0") << false << true << "";
    QTest::newRow("no such value") << noValue << QByteArray() << false << false << "";
    QTest::newRow("no such key") << noKey << QByteArray() << false << false << "";
}

void TestSysInfo::getKeyValue()
{
    QFETCH(int, type);
    QFETCH(QByteArray, data);
    QFETCH(bool, expectError);
    QFETCH(bool, expectResult);
    QFETCH(QString, expectText);

    FakeSysInfoPlatform platform;
    FakeUserDialogs dialogs;
    addLookup(platform, toolKey, "PATH", type, data);
    frmAbout window(dialogs, platform);

    // Filled beforehand, so that an empty expected text proves the call cleared the string and did
    // not just leave it alone.
    QString value = QStringLiteral("left over");
    bool result = false;
    bool error = false;
    try {
        result = window.GetKeyValue(localMachine, QString::fromLatin1(toolKey), QStringLiteral("PATH"), value);
    } catch (const KeyValueError&) {
        error = true;
    }

    QCOMPARE(error, expectError);
    QCOMPARE(result, expectResult);
    QCOMPARE(value, expectText);
    // Must hold on each path, the one that throws included: a key that was opened has to be closed
    // before the error leaves the call.
    QCOMPARE(platform.keysStillOpen(), 0);
    // The list has a single entry, so this also checks that the key was opened only once.
    QCOMPARE(platform.accessRights, QList<std::uint32_t>{0x20019u});
    QCOMPARE(platform.contractBreaks, QStringList());
}

// The folder key is tried only when the first lookup gives false. A lookup that throws, or a tool
// that is found but does not start, ends in the message at once. To show this, most rows have a
// folder lookup that would work, and expectOpened tells whether it was used.
void TestSysInfo::startSysInfo_data()
{
    QTest::addColumn<int>("toolType");
    QTest::addColumn<QByteArray>("toolData");
    QTest::addColumn<int>("folderType");
    QTest::addColumn<QByteArray>("folderData");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("startable");
    QTest::addColumn<QList<QByteArray>>("expectOpened");
    QTest::addColumn<QStringList>("expectFileChecks");
    QTest::addColumn<QStringList>("expectStarts");
    QTest::addColumn<bool>("expectMessage");

    const QString tool = QStringLiteral("C:\\Tools\\msinfo32.exe");
    const QByteArray folder = bytes("C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo\0");
    // The folder's text with a backslash and the file name added, which is the path StartSysInfo
    // should build.
    const QString candidate = QStringLiteral("C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo\\MSINFO32.EXE");
    const QList<QByteArray> first{toolKey};
    const QList<QByteArray> both{toolKey, folderKey};
    // A working second lookup, to show when it is not tried.
    const QStringList goodFiles{candidate};
    const QStringList goodStarts{tool, candidate};

    // The tool path is started without a file check, so the list of checks stays empty.
    QTest::newRow("tool path ending in a zero byte")
        << 1 << bytes("C:\\Tools\\msinfo32.exe\0") << 1 << folder << goodFiles << goodStarts << first << QStringList()
        << QStringList{tool} << false;
    QTest::newRow("tool path without a final zero byte")
        << 1 << bytes("C:\\Tools\\msinfo32.exe") << 1 << folder << goodFiles << goodStarts << first << QStringList()
        << QStringList{tool} << false;
    // The missing data throws, so neither the second key nor a program start is tried.
    QTest::newRow("tool path without data") << 1 << QByteArray() << 1 << folder << goodFiles << goodStarts << first
                                            << QStringList() << QStringList() << true;
    // The lookup succeeds with an empty text, so a start with an empty path is tried and refused.
    // The working folder is not turned to.
    QTest::newRow("tool path of another type") << 3 << bytes("C:\\Tools\\msinfo32.exe\0") << 1 << folder << goodFiles
                                               << goodStarts << first << QStringList() << QStringList{QString()}
                                               << true;
    // 1500 bytes do not fit the buffer of 1024, so the lookup gives false. That counts as not
    // found, and the search moves on to the folder.
    QTest::newRow("tool path longer than the buffer") << 1 << QByteArray(1500, 'x') << 1 << folder << goodFiles
                                                      << goodStarts << both << QStringList{candidate}
                                                      << QStringList{candidate} << false;
    // The start is refused because this path is not among the startable ones. One attempt is made,
    // then the message.
    QTest::newRow("tool path that cannot be started")
        << 1 << bytes("C:\\Gone\\msinfo32.exe\0") << 1 << folder << goodFiles << goodStarts << first << QStringList()
        << QStringList{QStringLiteral("C:\\Gone\\msinfo32.exe")} << true;
    QTest::newRow("tool key without its value") << noValue << QByteArray() << 1 << folder << goodFiles << goodStarts
                                                << both << QStringList{candidate} << QStringList{candidate} << false;
    QTest::newRow("folder with the tool in it") << noKey << QByteArray() << 1 << folder << goodFiles << goodStarts
                                                << both << QStringList{candidate} << QStringList{candidate} << false;
    // The lookup succeeds, but the path built from it is not among the files. Only the check is
    // recorded, and no start.
    QTest::newRow("folder without MSINFO32.EXE")
        << noKey << QByteArray() << 1 << bytes("C:\\Empty\0") << goodFiles << goodStarts << both
        << QStringList{QStringLiteral("C:\\Empty\\MSINFO32.EXE")} << QStringList() << true;
    // Here the file check succeeds and the start does not, so both lists hold the path and the
    // message still appears.
    QTest::newRow("folder tool that cannot be started") << noKey << QByteArray() << 1 << folder << goodFiles
                                                        << QStringList() << both << QStringList{candidate}
                                                        << QStringList{candidate} << true;
    QTest::newRow("folder without data") << noKey << QByteArray() << 1 << QByteArray() << goodFiles << goodStarts
                                         << both << QStringList() << QStringList() << true;
    QTest::newRow("neither key") << noKey << QByteArray() << noKey << QByteArray() << goodFiles << goodStarts << both
                                 << QStringList() << QStringList() << true;
}

void TestSysInfo::startSysInfo()
{
    QFETCH(int, toolType);
    QFETCH(QByteArray, toolData);
    QFETCH(int, folderType);
    QFETCH(QByteArray, folderData);
    QFETCH(QStringList, files);
    QFETCH(QStringList, startable);
    QFETCH(QList<QByteArray>, expectOpened);
    QFETCH(QStringList, expectFileChecks);
    QFETCH(QStringList, expectStarts);
    QFETCH(bool, expectMessage);

    FakeSysInfoPlatform platform;
    addLookup(platform, toolKey, "PATH", toolType, toolData);
    addLookup(platform, folderKey, "MSINFO", folderType, folderData);
    for (const QString& file : files) {
        // Existing and startable are separate sets in the fake, which lets a row have a file that
        // is there and yet cannot be started.
        platform.addFile(file);
    }
    for (const QString& program : startable) {
        platform.allowStart(program);
    }
    FakeUserDialogs dialogs;
    frmAbout window(dialogs, platform);

    window.StartSysInfo();

    QCOMPARE(platform.openAttempts, expectOpened);
    QCOMPARE(platform.fileChecks, expectFileChecks);
    QCOMPARE(platform.startAttempts, expectStarts);
    QCOMPARE(dialogs.messages.size(), expectMessage ? 1 : 0);
    if (expectMessage) {
        QCOMPARE(dialogs.messages[0], QStringLiteral("Marvek Win: ") + unavailable);
    }
    QCOMPARE(platform.keysStillOpen(), 0);
    // One or two keys are opened depending on the row, so the rights are checked one by one and
    // not against a fixed list.
    for (std::uint32_t rights : platform.accessRights) {
        QCOMPARE(rights, 0x20019u);
    }
    QCOMPARE(platform.contractBreaks, QStringList());
}

void TestSysInfo::startSysInfoLeavesWindowOpenAndStartsAgain()
{
    FakeSysInfoPlatform platform;
    platform.addValue(toolKey, "PATH", 1, bytes("C:\\Tools\\msinfo32.exe\0"));
    platform.allowStart(QStringLiteral("C:\\Tools\\msinfo32.exe"));
    FakeUserDialogs dialogs;
    QWidget owner;
    frmAbout window(dialogs, platform, &owner);
    owner.show();
    window.show();

    // Goes through the button, to cover its connection to StartSysInfo as well. The second click
    // shows that the first left nothing behind that blocks another start.
    window.cmdSysInfo->click();
    window.cmdSysInfo->click();

    QVERIFY(window.isVisible());
    QCOMPARE(platform.startAttempts,
             QStringList(2, QStringLiteral("C:\\Tools\\msinfo32.exe")));
    QCOMPARE(dialogs.messages.size(), 0);
}

void TestSysInfo::pathLayerAnswersWithFirstProgramFound()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString second = writeProgram(folder.path(), QStringLiteral("second-info"));
    // A later program that also exists: if the search did not stop at the first one found, the
    // path below would not be that of second-info.
    QVERIFY(!writeProgram(folder.path(), QStringLiteral("third-info")).isEmpty());
    PathSysInfoPlatform platform({QStringLiteral("missing-info"), QStringLiteral("second-info"),
                                  QStringLiteral("third-info")},
                                 {folder.path()});
    FakeUserDialogs dialogs;
    frmAbout window(dialogs, platform);

    QString path;
    QVERIFY(window.GetKeyValue(localMachine, QString::fromLatin1(toolKey), QStringLiteral("PATH"), path));
    QCOMPARE(path, second);
    QString other;
    // The layer answers for the tool key and its PATH value alone. The folder key and another
    // value name under the tool key must both fail.
    QVERIFY(!window.GetKeyValue(localMachine, QString::fromLatin1(folderKey), QStringLiteral("MSINFO"), other));
    QVERIFY(!window.GetKeyValue(localMachine, QString::fromLatin1(toolKey), QStringLiteral("VERSION"), other));

    window.StartSysInfo();
    // No message means the start succeeded; the program is the link to `true`, so it ends by
    // itself.
    QCOMPARE(dialogs.messages.size(), 0);
}

void TestSysInfo::pathLayerWithoutProgramShowsMessage()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The folder is real but empty, so the search runs and finds nothing. The window must then
    // show the same message as with an empty registry.
    PathSysInfoPlatform platform({QStringLiteral("missing-info")}, {folder.path()});
    FakeUserDialogs dialogs;
    frmAbout window(dialogs, platform);

    window.StartSysInfo();

    QCOMPARE(dialogs.messages.size(), 1);
    QCOMPARE(dialogs.messages[0], QStringLiteral("Marvek Win: ") + unavailable);
}

void TestSysInfo::pathLayerRefusesTooSmallBuffer()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString program = writeProgram(folder.path(), QStringLiteral("info"));
    PathSysInfoPlatform platform({QStringLiteral("info")}, {folder.path()});

    SysInfoPlatform::KeyHandle key = 0;
    QCOMPARE(platform.RegOpenKeyExA(localMachine, toolKey, 0, 0x20019u, key), SysInfoPlatform::errorSuccess);
    unsigned char small[4] = {};
    std::uint32_t type = 0;
    // Four bytes cannot hold the full path of a file in the temporary folder, so the query has to
    // refuse.
    std::uint32_t size = sizeof small;
    QCOMPARE(platform.RegQueryValueExA(key, "PATH", 0, type, small, size), SysInfoPlatform::errorMoreData);
    // On refusal size comes back as the length needed: the path in the local 8-bit encoding plus
    // one zero byte at its end.
    QCOMPARE(size, static_cast<std::uint32_t>(program.toLocal8Bit().size() + 1));
    QCOMPARE(platform.RegCloseKey(key), SysInfoPlatform::errorSuccess);
    // The first close ends the handle, so using it again must be reported as an error.
    QCOMPARE(platform.RegCloseKey(key), SysInfoPlatform::errorInvalidHandle);
}

// Only an ordinary, visible file counts. The hidden file is made in the same way as the ordinary
// one, so the leading dot in its name is all that sets them apart.
void TestSysInfo::pathLayerFileExists_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");
    QTest::newRow("ordinary file") << "MSINFO32.EXE" << true;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("hidden file") << ".hidden" << false;
    QTest::newRow("missing file") << "missing" << false;
}

void TestSysInfo::pathLayerFileExists()
{
    QFETCH(QString, name);
    QFETCH(bool, expected);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The file is a link to a program, so the check must accept a link to a file as a file.
    QVERIFY(!writeProgram(folder.path(), QStringLiteral("MSINFO32.EXE")).isEmpty());
    QVERIFY(!writeProgram(folder.path(), QStringLiteral(".hidden")).isEmpty());
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("folder")));
    PathSysInfoPlatform platform;

    QCOMPARE(platform.FileExists(QDir(folder.path()).filePath(name)), expected);
}

// The folder row shows that a path which exists is not enough: the answer must tell whether a
// program was really started.
void TestSysInfo::pathLayerStartProgram_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");
    QTest::newRow("program") << "info" << true;
    QTest::newRow("empty path") << "" << false;
    QTest::newRow("missing program") << "missing" << false;
    QTest::newRow("folder") << "folder" << false;
}

void TestSysInfo::pathLayerStartProgram()
{
    QFETCH(QString, name);
    QFETCH(bool, expected);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(!writeProgram(folder.path(), QStringLiteral("info")).isEmpty());
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("folder")));
    PathSysInfoPlatform platform;

    // The empty name is passed on as an empty path. Joined to the folder it would give the
    // folder's own path and repeat the folder row.
    QCOMPARE(platform.StartProgram(name.isEmpty() ? QString() : QDir(folder.path()).filePath(name)), expected);
}

QTEST_MAIN(TestSysInfo)
#include "sys_info_test.moc"
