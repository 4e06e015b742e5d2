// Renders the search window at the end of the real hunt to a PNG file:
// marvek-search-screen FILE.png. The seven states of the hunt's game, saved
// to one quick-save slot that the window watches; each new state applies
// the step the player chose for it (decreased, unchanged), and the health's
// row is selected; the history is printed. Run it on the offscreen platform (QT_QPA_PLATFORM=offscreen).
// With --menu after the file, the health row's context menu is opened too
// and the whole screen is taken, menu and all: run that one on an X server
// (xvfb-run -a).

#include "candidate_table_model.h"
#include "fake_user_dialogs.h"
#include "search_job.h"
#include "search_session.h"
#include "search_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

namespace {

void waitIdle(const SearchSession& session)
{
    do {
        QTest::qWait(20);
    } while (session.busy());
    QTest::qWait(50);
}

bool copyState(int k, const QString& slot)
{
    QFile in(QStringLiteral(MARVEK_HUNT_DATA "/hunt-%1.png").arg(k));
    QFile out(slot);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const QByteArray bytes = in.readAll();
    return out.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QApplication::arguments();
    const bool withMenu = args.size() == 3 && args[2] == QLatin1String("--menu");
    if (args.size() != 2 && !withMenu) {
        err << "usage: marvek-search-screen FILE.png [--menu]\n";
        return 2;
    }
    QTemporaryDir folder;
    const QString slot = folder.filePath(QStringLiteral("hunt.ss1"));
    if (!copyState(1, slot)) {
        err << "cannot write " << slot << "\n";
        return 1;
    }

    FakeUserDialogs dialogs;
    SearchWindow window(dialogs);
    window.resize(1240, 860);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        err << "the window did not show\n";
        return 1;
    }
    window.widthBox->setCurrentIndex(1);
    window.alignBox->setCurrentIndex(1);
    SearchSession& session = window.session();
    session.watchFile(slot);
    waitIdle(session);
    using Test = marvek::MatchRule::Test;
    const Test seen[] = {Test::Decreased, Test::Decreased, Test::Unchanged, Test::Decreased, Test::Decreased, Test::Unchanged};
    for (int k = 2; k <= 7; ++k) {
        session.setWatchStep(seen[k - 2]);
        if (!copyState(k, slot)) {
            err << "cannot write " << slot << "\n";
            return 1;
        }
        for (int look = 0; look < 200 && session.search().StateCount() < static_cast<std::size_t>(k); ++look) {
            session.pollWatch();
            waitIdle(session);
        }
        waitIdle(session);
    }
    if (session.search().Steps().size() != 6) {
        err << "the hunt did not take its six steps\n";
        return 1;
    }
    // The history, for the README's account of the hunt.
    QTextStream out(stdout);
    for (const QString& line : session.history()) {
        out << line << "\n";
    }
    CandidateTableModel* model = session.candidateModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->offsetAt(row) == 0x21A4C) {
            window.table->setCurrentIndex(model->index(row, 0));
        }
    }
    // Few rows are left: room for the bytes of every state instead.
    window.rightSplitter->setSizes({200, 650});
    QTest::qWait(100);
    if (withMenu) {
        window.move(0, 0);
        const QModelIndex current = window.table->currentIndex();
        const QRect cell = window.table->visualRect(model->index(current.row(), 2));
        emit window.table->customContextMenuRequested(cell.center());
        QTest::qWait(300);
    }
    const QPixmap picture = withMenu ? QGuiApplication::primaryScreen()->grabWindow(0) : window.grab();
    if (!picture.save(args[1], "PNG")) {
        err << "cannot write " << args[1] << "\n";
        return 1;
    }
    return 0;
}
