#pragma once

#include <QGroupBox>
#include <QStringList>

#include "text/value_type.h"

#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class SearchSession;

// The search window's panel of the value type and where it is looked for:
// width, kind (or several types at once: any type, or some ticked in a
// list the settings keep), sign, byte order, the floats' tolerance, the
// alignment (or natural: each type to its width), an
// offset range and the regions of the states' memory layout (ticked in a
// menu, chosen once it closes). An edit goes to the session as a whole set
// of settings; the window says when to show the session's again.
class ValueTypePanel : public QGroupBox {
    Q_OBJECT
public:
    explicit ValueTypePanel(SearchSession& session);

    // The session's settings, in the controls, without passing them back.
    void showSettings();
    // The layout's regions in the menu, those chosen ticked; the button is
    // shown while there are any.
    void showRegions();
    // What can be done while the session is `idle`.
    void enable(bool idle);

    QComboBox* widthBox = nullptr;
    QComboBox* kindBox = nullptr;
    QLineEdit* toleranceEdit = nullptr;
    QCheckBox* signedBox = nullptr;
    QCheckBox* bigEndianBox = nullptr;
    QComboBox* alignBox = nullptr;
    QCheckBox* rangeBox = nullptr;
    QLineEdit* rangeStartEdit = nullptr;
    QLineEdit* rangeEndEdit = nullptr;
    QLabel* regionLabel = nullptr;
    QPushButton* regionButton = nullptr;  // the layout's regions, in its menu
    QMenu* regionMenu = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addRegions(QGridLayout* grid);
    void listen();
    void kindEdited();
    // Asks for the types of "some types…", keeping them in the settings;
    // false when the user cancelled.
    bool chooseSomeTypes();
    void settingsEdited();
    // The regions ticked in the menu, as the layout spells them.
    QStringList tickedRegions() const;
    void regionMenuClosed();
    // Space ticks the entry under the cursor, Return closes the menu with
    // what is ticked, Escape closes it without; true when it was one of them.
    bool regionMenuKey(QKeyEvent* key);

    SearchSession& session;
    bool updatingControls = false;
    // The types "some types…" hunts: those last ticked.
    std::vector<marvek::ValueType> someTypes;
    // The change of entry asked for the types already: its activation
    // does not ask again.
    bool typesAsked = false;
    // Escape closed the regions' menu: what was ticked in it goes.
    bool regionChoiceDropped = false;
};
