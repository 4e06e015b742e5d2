#pragma once

#include <QGroupBox>

class QLabel;
class QLineEdit;
class QMenu;
class QTableView;
class QTimer;
class QVBoxLayout;
class SearchSession;

// The search window's panel of the candidates: the filter (applied a
// moment after typing stops, or on Return), how many rows it shows, and the
// table of the session's candidates with the context menu of a row, whose
// actions the window gives it.
class CandidatesPanel : public QGroupBox {
    Q_OBJECT
public:
    // `window` is the one the panel shows in: its font and palette.
    CandidatesPanel(SearchSession& session, const QWidget& window);

    // The session's candidates: the table's sort, the rows shown, the
    // address column wide enough for its longest text.
    void showCandidates();
    // The table's order is the session's; `applied`: its rows are new.
    void showOrder(bool applied);
    // The selected row the cursor is on, or -1.
    int currentCandidate() const;
    // The selected rows, as text, on the clipboard.
    void copySelectedRows();

    QLineEdit* filterEdit = nullptr;
    QLabel* shownLabel = nullptr;
    QTableView* table = nullptr;
    QMenu* rowMenu = nullptr;  // the table's context menu

private:
    void addFilterRow(QVBoxLayout* layout);
    void addTable(QVBoxLayout* layout);
    void applyFilter();
    void syncSortIndicator();

    SearchSession& session;
    const QWidget& window;
    QTimer* filterTimer = nullptr;
};
