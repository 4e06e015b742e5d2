#pragma once

#include <QGroupBox>

class PathField;
class QPushButton;
class QTreeWidget;
class SearchSession;

// The search window's panel of the states: their list (number, name, size,
// what they were read as, status), the buttons that add, remove and move
// them, and the watched quick-save slot. Its clicks and keys go to the
// session; the window says when to show the states again.
class StatesPanel : public QGroupBox {
    Q_OBJECT
public:
    // `window` is the one the panel shows in: its style and palette.
    StatesPanel(SearchSession& session, const QWidget& window);

    // The session's states, in the list, the selected row kept.
    void showStates();
    // The watched slot's path, its box green while it is watched.
    void showWatch();
    // What can be done while the session is `idle`, with `states` states.
    void enable(bool idle, std::size_t states);

    QTreeWidget* stateList = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* upButton = nullptr;
    QPushButton* downButton = nullptr;
    PathField* watchField = nullptr;

private:
    void addListKeys();
    void removeSelectedState();
    void moveSelectedState(int by);

    SearchSession& session;
    const QWidget& window;
};
