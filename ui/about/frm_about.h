#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <memory>

class QLabel;
class QPushButton;
class LineControl;
class SysInfoPlatform;
class UserDialogs;

// The About window: title and version side by side, the credit, the
// description, an engraved separator, OK and System Info. The System Info
// button finds the system information tool through two registry lookups made
// over a SysInfoPlatform.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    // Uses the platform layer of the system the program runs on.
    explicit frmAbout(UserDialogs& dialogs, QWidget* parent = nullptr);
    // Uses the given platform layer, which must outlive the window.
    frmAbout(UserDialogs& dialogs, SysInfoPlatform& platform, QWidget* parent = nullptr);
    ~frmAbout() override;

    // Finds and starts the system information tool, or says that it cannot.
    void StartSysInfo();
    // Reads the value SubKeyRef of the key KeyName under KeyRoot into KeyVal
    // as text. False (with an empty KeyVal) when the key or the value cannot
    // be read. Throws KeyValueError, after closing the key, when the value
    // exists but holds no data.
    bool GetKeyValue(std::uint32_t KeyRoot, const QString& KeyName, const QString& SubKeyRef, QString& KeyVal);

    // The window's outer width in twips used for centring.
    double outerWidthTwips() const { return outerWidth; }

    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblCredit = nullptr;
    QLabel* lblDescription = nullptr;
    std::array<LineControl*, 2> Line1{};
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSysInfo = nullptr;

public slots:
    // Escape and the close box act as a click of cmdOK.
    void reject() override;

private:
    void build();
    void load();

    UserDialogs& dialogs;
    std::unique_ptr<SysInfoPlatform> ownPlatform;
    SysInfoPlatform* platform;
    double outerWidth = 0.0;
};
