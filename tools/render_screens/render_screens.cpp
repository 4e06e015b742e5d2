// Renders one window of the program to a PNG file, as it looks right after
// it opens: marvek-screens WINDOW FILE, with WINDOW one of main, howto and
// about. Run it on the offscreen platform (QT_QPA_PLATFORM=offscreen).

#include "form1.h"
#include "form2.h"
#include "frm_about.h"
#include "qt_user_dialogs.h"

#include <QApplication>
#include <QTextStream>

#include <functional>
#include <map>
#include <memory>

namespace {

// A new window of each kind. Add an entry here to render another window.
using Factory = std::function<std::unique_ptr<QWidget>(UserDialogs&)>;
const std::map<QString, Factory>& windows()
{
    static const std::map<QString, Factory> all = {
        {QStringLiteral("main"), [](UserDialogs& dialogs) { return std::make_unique<Form1>(dialogs); }},
        {QStringLiteral("howto"), [](UserDialogs&) { return std::make_unique<Form2>(); }},
        {QStringLiteral("about"), [](UserDialogs& dialogs) { return std::make_unique<frmAbout>(dialogs); }},
    };
    return all;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3 || windows().count(args[1]) == 0) {
        err << "usage: marvek-screens main|howto|about FILE.png\n";
        return 2;
    }

    QtUserDialogs dialogs;
    const std::unique_ptr<QWidget> window = windows().at(args[1])(dialogs);
    window->show();
    QApplication::processEvents();
    const QPixmap picture = window->grab();
    if (!picture.save(args[2], "PNG")) {
        err << "cannot write " << args[2] << "\n";
        return 1;
    }
    return 0;
}
