#pragma once

#include <QGroupBox>

class QListWidget;
class QPushButton;
class SearchSession;

// The search window's panel of the history: the steps taken, those undone
// greyed below them, and the button that goes back (or forward) to the
// selected one. A double-click goes there too.
class HistoryPanel : public QGroupBox {
    Q_OBJECT
public:
    // `window` is the one the panel shows in: its font and palette.
    HistoryPanel(SearchSession& session, const QWidget& window);

    // The session's history, its last step taken selected.
    void showHistory();
    // What can be done while the session is `idle`.
    void enable(bool idle);

    QListWidget* historyList = nullptr;
    QPushButton* undoToButton = nullptr;

private:
    void historyActivated(int row);

    SearchSession& session;
    const QWidget& window;
};
