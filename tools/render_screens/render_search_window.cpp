// Renders the search window in the middle of a hunt to a PNG file:
// marvek-search-screen FILE.png. Four states of a game: 50 HP, 45, 40, then
// a potion; three steps narrow the candidates and the HP's row is selected.
// Run it on the offscreen platform (QT_QPA_PLATFORM=offscreen).

#include "candidate_table_model.h"
#include "fake_user_dialogs.h"
#include "search_job.h"
#include "search_session.h"
#include "search_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <random>

namespace {

void waitIdle(const SearchSession& session)
{
    do {
        QTest::qWait(20);
    } while (session.busy());
    QTest::qWait(50);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        err << "usage: marvek-search-screen FILE.png\n";
        return 2;
    }
    QTemporaryDir folder;
    std::mt19937 rng(1989);
    QByteArray state(256 * 1024, '\0');
    for (auto& b : state) {
        b = static_cast<char>(rng() % 7 == 0 ? rng() & 0xFF : 0);
    }
    const int hp[] = {50, 45, 40, 80};
    const int mana[] = {120, 100, 80, 95};
    const char* names[] = {"hp50.sav", "hp45.sav", "hp40.sav", "potion.sav"};
    QStringList paths;
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < state.size(); i += 37) {
            if (rng() % 4 == 0) {
                state[i] = static_cast<char>(rng() & 0xFF);
            }
        }
        state[0x1A2C] = static_cast<char>(hp[k]);
        state[0x1A2D] = 0;
        state[0x1A30] = static_cast<char>(mana[k]);
        state[0x1A31] = 0;
        state[0x2F00] = static_cast<char>(hp[k] + 10);
        state[0x2F01] = 0;
        paths << folder.filePath(QString::fromLatin1(names[k]));
        QFile file(paths.back());
        if (!file.open(QIODevice::WriteOnly) || file.write(state) != state.size()) {
            err << "cannot write " << paths.back() << "\n";
            return 1;
        }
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
    window.session().addStates({paths[0], paths[1]});
    window.decreasedButton->click();
    waitIdle(window.session());
    window.session().addStates({paths[2]});
    window.amountEdit->setText(QStringLiteral("5"));
    window.decreasedByButton->click();
    waitIdle(window.session());
    window.session().addStates({paths[3]});
    window.increasedButton->click();
    waitIdle(window.session());
    CandidateTableModel* model = window.session().candidateModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->offsetAt(row) == 0x1A2C) {
            window.table->setCurrentIndex(model->index(row, 0));
        }
    }
    for (int column = 0; column < model->columnCount(); ++column) {
        window.table->resizeColumnToContents(column);
    }
    // Few rows are left: room for the bytes of every state instead.
    window.rightSplitter->setSizes({230, 620});
    QTest::qWait(100);
    const QPixmap picture = window.grab();
    if (!picture.save(args[1], "PNG")) {
        err << "cannot write " << args[1] << "\n";
        return 1;
    }
    return 0;
}
