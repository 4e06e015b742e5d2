#include "frm_about.h"

#include "app_info.h"

#include "key_value_error.h"
#include "legacy_font.h"
#include "line_control.h"
#include "sys_info_lookups.h"
#include "sys_info_platform.h"
#include "twips.h"
#include "user_dialogs.h"
#include "window_frame.h"

#include <QLabel>
#include <QPushButton>

namespace {

// The application identity the window shows.
const QString appTitle = QString::fromUtf8(AppInfo::Name);

const QString unavailable = QStringLiteral("System Information Is Unavailable At This Time");

// Read access only (KEY_READ): the rights to set values or create subkeys
// under HKEY_LOCAL_MACHINE are refused to ordinary users, and a value is all
// that is read here.
constexpr std::uint32_t readAccess = 0x20019u;
constexpr std::uint32_t bufferSize = 1024;

const QColor lightGrey(192, 192, 192);

// "&h" followed by two upper-case hexadecimal digits per byte, last byte
// first, then formatted as a general value: the hex number becomes the
// decimal digits of its unsigned value. A text with no digits, or too many to
// fit 64 bits, is kept as it is.
QString numberText(const QByteArray& bytes)
{
    QString hex = QStringLiteral("&h");
    for (qsizetype i = bytes.size() - 1; i >= 0; --i) {
        hex += QStringLiteral("%1").arg(static_cast<unsigned char>(bytes[i]), 2, 16, QLatin1Char('0')).toUpper();
    }
    const QString digits = hex.mid(2);
    if (digits.isEmpty() || digits.size() > 16) {
        return hex;
    }
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, 16);
    return ok ? QString::number(value) : hex;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, const QRect& place, const QFont& font)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(font);
    label->setGeometry(place);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Window, lightGrey);
    label->setPalette(palette);
    return label;
}

// A label that sizes itself to its text keeps its top-left corner.
void sizeToText(QLabel* label)
{
    label->resize(label->sizeHint());
}

} // namespace

frmAbout::frmAbout(UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent)
    , dialogs(dialogs)
    , ownPlatform(SysInfoPlatform::createDefault())
    , platform(ownPlatform.get())
{
    build();
}

frmAbout::frmAbout(UserDialogs& dialogs, SysInfoPlatform& platform, QWidget* parent)
    : QDialog(parent)
    , dialogs(dialogs)
    , platform(&platform)
{
    build();
}

frmAbout::~frmAbout() = default;

void frmAbout::build()
{
    // A fixed dialog border with a close box only; as a dialog owned by the
    // main window it stays out of the task bar.
    setObjectName(QStringLiteral("frmAbout"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(LegacyFont::standard());
    setFixedSize(twips::toPixels(5730), twips::toPixels(3105));
    QPalette background = palette();
    background.setColor(QPalette::Window, lightGrey);
    setPalette(background);
    setAutoFillBackground(true);

    lblTitle = makeLabel(this, QStringLiteral("lblTitle"), QString(), twips::rect(720, 0, 2265, 360),
                         LegacyFont::make(13.5, true));
    lblVersion = makeLabel(this, QStringLiteral("lblVersion"), QString(), twips::rect(3360, 0, 1095, 360),
                           LegacyFont::make(13.5, true));
    lblVersion->setAutoFillBackground(true);
    lblCredit = makeLabel(this, QStringLiteral("lblCredit"), QStringLiteral("Dorvin!"),
                          twips::rect(1200, 480, 1980, 435), LegacyFont::make(18, true));
    sizeToText(lblCredit);
    lblDescription = makeLabel(
        this, QStringLiteral("lblDescription"),
        QStringLiteral("A program that will compare 2 files by various methods to determine the location of any "
                       "differences in the 2 files. This can be used to hack savestates, which is what it was in fact "
                       "created for."),
        twips::rect(960, 1080, 4215, 1200), LegacyFont::make(9.75, false, true));
    // Wraps within its width; its height follows the text.
    lblDescription->setWordWrap(true);
    lblDescription->resize(lblDescription->width(), lblDescription->heightForWidth(lblDescription->width()));

    // The engraved separator: a grey line with a white one of width 2 just
    // below it.
    Line1[1] = new LineControl(90, 2445, 5654, 2445, QColor(128, 128, 128), 1, this);
    Line1[1]->setObjectName(QStringLiteral("Line1(1)"));
    Line1[0] = new LineControl(105, 2460, 5654, 2460, QColor(255, 255, 255), 2, this);
    Line1[0]->setObjectName(QStringLiteral("Line1(0)"));

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twips::rect(1080, 2625, 1260, 345));
    cmdOK->setDefault(true);
    cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    cmdSysInfo->setGeometry(twips::rect(3600, 2640, 1245, 345));
    setTabOrder(cmdOK, cmdSysInfo);
    cmdOK->setFocus();

    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::StartSysInfo);

    // The native window is made now so that the platform can tell its frame
    // for the outer width.
    winId();
    load();
}

void frmAbout::load()
{
    setWindowTitle(QStringLiteral("About ") + appTitle);
    lblVersion->setText(QStringLiteral("Version ") + QString::fromUtf8(AppInfo::Version));
    sizeToText(lblVersion);
    lblTitle->setText(appTitle);
    sizeToText(lblTitle);

    // The pair is centred on the outer width, 100 twips apart. The lefts keep
    // their fractions of a twip until they become pixels.
    outerWidth = twips::fromPixels(width() + windowFrame::horizontalBordersPx(*this));
    const double titleWidth = twips::fromPixels(lblTitle->width());
    const double versionWidth = twips::fromPixels(lblVersion->width());
    const double titleLeft = (outerWidth - titleWidth - versionWidth - 100.0) / 2.0;
    const double versionLeft = titleLeft + titleWidth + 100.0;
    lblTitle->move(twips::toPixels(titleLeft), lblTitle->y());
    lblVersion->move(twips::toPixels(versionLeft), lblVersion->y());
    const double creditLeft = (outerWidth - twips::fromPixels(lblCredit->width())) / 2.0;
    lblCredit->move(twips::toPixels(creditLeft), lblCredit->y());
}

void frmAbout::reject()
{
    cmdOK->click();
}

void frmAbout::StartSysInfo()
{
    using namespace sysInfoLookups;
    try {
        QString path;
        if (GetKeyValue(localMachine, QString::fromLatin1(toolKey), QString::fromLatin1(toolValue), path)) {
            // Started as found, without testing that the file exists.
            if (platform->StartProgram(path)) {
                return;
            }
        } else if (GetKeyValue(localMachine, QString::fromLatin1(folderKey), QString::fromLatin1(folderValue), path)) {
            const QString candidate = path + QString::fromLatin1(programFile);
            if (platform->FileExists(candidate) && platform->StartProgram(candidate)) {
                return;
            }
        }
    } catch (const KeyValueError&) {
        // A value without data ends the search.
    }
    dialogs.message(this, appTitle, unavailable, UserDialogs::Icon::None);
}

bool frmAbout::GetKeyValue(std::uint32_t KeyRoot, const QString& KeyName, const QString& SubKeyRef, QString& KeyVal)
{
    SysInfoPlatform::KeyHandle hKey = 0;
    KeyVal.clear();
    const auto fail = [&] {
        KeyVal.clear();
        platform->RegCloseKey(hKey);
        return false;
    };

    if (platform->RegOpenKeyExA(KeyRoot, KeyName.toLocal8Bit(), 0, readAccess, hKey) != SysInfoPlatform::errorSuccess) {
        return fail();
    }
    QByteArray buffer(bufferSize, '\0');
    std::uint32_t size = bufferSize;
    std::uint32_t type = 0;
    if (platform->RegQueryValueExA(hKey, SubKeyRef.toLocal8Bit(), 0, type,
                                   reinterpret_cast<unsigned char*>(buffer.data()), size)
            != SysInfoPlatform::errorSuccess
        || size > bufferSize) {
        return fail();
    }
    if (size == 0) {
        fail();
        throw KeyValueError("registry value without data");
    }

    // A final zero byte ends the data rather than belonging to it.
    const QByteArray kept = buffer.left(buffer[size - 1] == '\0' ? size - 1 : size);
    switch (type) {
    case SysInfoPlatform::regSz:
        KeyVal = QString::fromLocal8Bit(kept);
        break;
    case SysInfoPlatform::regDword:
        KeyVal = numberText(kept);
        break;
    default:
        break;
    }
    platform->RegCloseKey(hKey);
    return true;
}
