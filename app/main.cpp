#include "app_info.h"
#include "form1.h"
#include "qt_user_dialogs.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    // QApplication takes the toolkit's own options (-platform, -display ...);
    // the program has none of its own.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(AppInfo::Name));
    QApplication::setApplicationVersion(QString::fromUtf8(AppInfo::Version));
    QApplication::setDesktopFileName(QStringLiteral("marvek-win"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/marvek-win-48.png")));

    QtUserDialogs dialogs;
    Form1 window(dialogs);
    window.show();
    return QApplication::exec();
}
