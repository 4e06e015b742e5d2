#pragma once

#include "scan/match_rule.h"

#include <QGroupBox>

#include <optional>
#include <utility>
#include <vector>

namespace marvek {
struct StepRow;
}
class PathField;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SearchSession;

// The search window's panel of the steps: the two states a step compares,
// a button for each step of the table that has one, the steps with a value
// and the boxes of their values, the step each new watched state applies,
// and the offsets the search starts from. Its clicks go to the session.
class StepsPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit StepsPanel(SearchSession& session);

    // The session's states in the two boxes, its pair chosen in them.
    void showPair();
    // The report the search starts from, if any.
    void showStart();
    // The step each new watched state applies, `test` (none: only added);
    // its place in the box, -1 if it is none of them.
    int showWatchStep(const std::optional<marvek::MatchRule::Test>& test);
    // What can be done while the session is `idle`; `canStep` while it has
    // two states at least.
    void enable(bool idle, bool canStep);
    // Narrows with the step `row` of the table, which takes a value, and
    // the values in the boxes.
    void narrowWith(const marvek::StepRow& row);

    QComboBox* baseBox = nullptr;   // the earlier state of the step
    QComboBox* stateBox = nullptr;  // the state it narrows
    QPushButton* changedButton = nullptr;
    QPushButton* unchangedButton = nullptr;
    QPushButton* increasedButton = nullptr;
    QPushButton* decreasedButton = nullptr;
    QPushButton* notIncreasedButton = nullptr;
    QPushButton* notDecreasedButton = nullptr;
    // The buttons of the steps that have one, with their tests.
    std::vector<std::pair<marvek::MatchRule::Test, QPushButton*>> stepButtons;
    QComboBox* valuedBox = nullptr;  // the step with a value
    QLineEdit* beforeEdit = nullptr;  // V1 of "was V1, now V2"
    QLineEdit* valueEdit = nullptr;   // N, V or V2
    QPushButton* applyButton = nullptr;
    QComboBox* watchStepBox = nullptr;
    QLabel* startLabel = nullptr;
    PathField* startField = nullptr;
    QPushButton* everyOffsetButton = nullptr;

signals:
    // A line for the window's status bar.
    void said(const QString& text);

private:
    void addPairRow(QVBoxLayout* layout);
    void addStepRows(QVBoxLayout* layout);
    void addWatchRow(QVBoxLayout* layout);
    void addStartRow(QVBoxLayout* layout);
    QPushButton* stepButton(marvek::MatchRule::Test test) const;
    void pairEdited();
    void narrowWithValue();
    void valuedChanged();

    SearchSession& session;
};
