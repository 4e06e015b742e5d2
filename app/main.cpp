#include "app_info.h"
#include "form1.h"
#include "qt_user_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

int main(int argc, char* argv[])
{
    // QApplication takes the toolkit's own options (-platform, -display ...);
    // the program has none of its own.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(AppInfo::Name));
    QApplication::setApplicationVersion(QString::fromUtf8(AppInfo::Version));
    QApplication::setDesktopFileName(QStringLiteral(MARVEK_APP_ID));
    // Where the search window keeps its size and splitters:
    // ~/.config/marvek-win/Marvek Win.conf. The main window stores nothing.
    QApplication::setOrganizationName(QStringLiteral("marvek-win"));

    // Every drawn size (icon.qrc), so that the title bar and the task switcher
    // each get a picture made for their size rather than one scaled; addFile
    // reads each picture's size from the file.
    QIcon icon;
    const QDir icons(QStringLiteral(":/icons"));
    for (const QString& name : icons.entryList({QStringLiteral("marvek-win-*.png")}, QDir::Files)) {
        icon.addFile(icons.filePath(name));
    }
    QApplication::setWindowIcon(icon);

    QtUserDialogs dialogs;
    Form1 window(dialogs);
    window.show();
    return QApplication::exec();
}
