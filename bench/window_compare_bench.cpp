// marvek-window-bench [--width N] FILE1 FILE2 REPORT
//
// Opens the main window (on the offscreen platform unless QT_QPA_PLATFORM
// says otherwise), chooses the two files and the report through the file
// dialogs, picks the width and the Difference method, and clicks
// "&Compare!". Prints the wall time of that click, which runs the whole
// scan and paints every progress segment, and the number of paints of the
// bar:
//
//   compare_seconds 0.412345 bar_paints 256 outcome Confirmation: Finished
//
// Exit status 0 when the comparison finished, 2 otherwise.

#include "form1.h"
#include "paint_counter.h"
#include "progress_bar_painter.h"
#include "fake_user_dialogs.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int width = 1;
    int first = 1;
    if (argc >= 3 && std::strcmp(argv[1], "--width") == 0) {
        width = argv[2][0] - '0';
        first = 3;
    }
    if (argc != first + 3 || width < 1 || width > 4) {
        std::fputs("Usage: marvek-window-bench [--width N] FILE1 FILE2 REPORT\n", stderr);
        return 2;
    }
    const QStringList names{QString::fromLocal8Bit(argv[first]), QString::fromLocal8Bit(argv[first + 1]),
                            QString::fromLocal8Bit(argv[first + 2])};

    QApplication app(argc, argv);
    FakeUserDialogs dialogs;
    for (const QString& name : names) {
        dialogs.queueName(name);
    }
    Form1 window(dialogs);
    window.show();
    QApplication::processEvents();

    window.lblFile_Click(0);
    window.lblFile_Click(1);
    window.lblOutput_Click();
    window.OptByte.at(static_cast<std::size_t>(width - 1))->click();
    window.optMethod.at(2)->click();
    QApplication::processEvents();
    dialogs.messages.clear();

    PaintCounter tally(window.pic1);
    const auto start = std::chrono::steady_clock::now();
    window.cmdDifference->click();
    const auto end = std::chrono::steady_clock::now();

    const QString outcome = dialogs.messages.isEmpty() ? QStringLiteral("(none)") : dialogs.messages.join(" | ");
    std::printf("compare_seconds %.6f bar_paints %d outcome %s\n", std::chrono::duration<double>(end - start).count(),
                tally.count, outcome.toLocal8Bit().constData());
    return outcome == QStringLiteral("Confirmation: Finished") ? 0 : 2;
}
