#include "value_type_panel.h"

#include "search_session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <algorithm>

namespace {

// The value widths of the width box, in its order.
constexpr auto& Widths = marvek::ValueType::Widths;

// The place of `width` in the width box.
int widthIndex(int width)
{
    const auto* at = std::find(Widths.begin(), Widths.end(), width);
    return at == Widths.end() ? 0 : static_cast<int>(at - Widths.begin());
}

// The width of the width box's entry `index`.
int widthAt(int index)
{
    return Widths[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(Widths.size()) - 1))];
}

// The kinds of value of the type box, in its order.
const marvek::ValueType::Kind Kinds[] = {marvek::ValueType::Kind::Integer, marvek::ValueType::Kind::Float,
                                         marvek::ValueType::Kind::Bcd};

// The type box's entries past the kinds.
constexpr int AnyTypeEntry = 3;
constexpr int SomeTypesEntry = 4;
// The alignment box's data for "natural".
constexpr int NaturalAlignment = 0;
// Where the types last ticked for "some types…" are kept.
const QString SomeTypesKey = QStringLiteral("search/someTypes");

std::vector<marvek::ValueType> typesNamed(const QStringList& names)
{
    std::vector<marvek::ValueType> types;
    for (const marvek::ValueType& type : marvek::ValueType::Every()) {
        if (names.contains(QString::fromStdString(type.ShortName()))) {
            types.push_back(type);
        }
    }
    return types;
}

} // namespace

ValueTypePanel::ValueTypePanel(SearchSession& searchSession) : QGroupBox(tr("Value type")), session(searchSession)
{
    auto* grid = new QGridLayout(this);
    widthBox = new QComboBox;
    for (const int width : Widths) {
        widthBox->addItem(width == 1 ? tr("1 byte") : tr("%1 bytes").arg(width));
    }
    kindBox = new QComboBox;
    kindBox->addItems({tr("integer"), tr("float"), tr("BCD"), tr("any type"), tr("some types…")});
    kindBox->setToolTip(tr("Integers of 1 to 4 or 8 bytes; IEEE 754 floats of 4 or 8 bytes; packed BCD, two "
                           "decimal digits a byte, of 1 to 4 bytes; or several types at once, each offset a "
                           "candidate in each type that fits it"));
    const QStringList kept = QSettings().value(SomeTypesKey).toStringList();
    someTypes = typesNamed(kept);
    toleranceEdit = new QLineEdit;
    toleranceEdit->setPlaceholderText(tr("0"));
    toleranceEdit->setToolTip(tr("Floats within this of each other count as equal; \"increased\" means by more "
                                 "than it"));
    signedBox = new QCheckBox(tr("Si&gned"));
    bigEndianBox = new QCheckBox(tr("&Big-endian"));
    alignBox = new QComboBox;
    alignBox->addItem(tr("any offset"), 1);
    for (int align : {2, 4, 8}) {
        alignBox->addItem(tr("multiples of %1").arg(align), align);
    }
    alignBox->addItem(tr("natural"), NaturalAlignment);
    alignBox->setItemData(alignBox->count() - 1,
                          tr("2-, 4- and 8-byte values at multiples of their width, 1- and 3-byte values at any offset"),
                          Qt::ToolTipRole);
    rangeBox = new QCheckBox(tr("Only offsets fr&om"));
    rangeStartEdit = new QLineEdit;
    rangeEndEdit = new QLineEdit;
    rangeStartEdit->setPlaceholderText(tr("start"));
    rangeEndEdit->setPlaceholderText(tr("end (not included)"));
    auto* widthLabel = new QLabel(tr("&Width:"));
    widthLabel->setBuddy(widthBox);
    auto* alignLabel = new QLabel(tr("A&lignment:"));
    alignLabel->setBuddy(alignBox);
    grid->addWidget(widthLabel, 0, 0);
    grid->addWidget(widthBox, 0, 1);
    grid->addWidget(signedBox, 0, 2);
    grid->addWidget(bigEndianBox, 0, 3);
    auto* kindLabel = new QLabel(tr("&Type:"));
    kindLabel->setBuddy(kindBox);
    auto* toleranceLabel = new QLabel(tr("Toleran&ce:"));
    toleranceLabel->setBuddy(toleranceEdit);
    grid->addWidget(kindLabel, 1, 0);
    grid->addWidget(kindBox, 1, 1);
    grid->addWidget(toleranceLabel, 1, 2);
    grid->addWidget(toleranceEdit, 1, 3);
    grid->addWidget(alignLabel, 2, 0);
    grid->addWidget(alignBox, 2, 1);
    auto* range = new QHBoxLayout;
    range->addWidget(rangeBox);
    range->addWidget(rangeStartEdit, 1);
    range->addWidget(new QLabel(tr("to")));
    range->addWidget(rangeEndEdit, 1);
    grid->addLayout(range, 3, 0, 1, 4);
    addRegions(grid);
    listen();
}

void ValueTypePanel::addRegions(QGridLayout* grid)
{
    regionLabel = new QLabel(tr("Me&mory regions:"));
    regionButton = new QPushButton;
    regionButton->setToolTip(tr("Limit the search to regions of the states' memory layout"));
    regionMenu = new QMenu(regionButton);
    regionButton->setMenu(regionMenu);
    regionMenu->installEventFilter(this);
    connect(regionMenu, &QMenu::aboutToHide, this, &ValueTypePanel::regionMenuClosed);
    regionLabel->setBuddy(regionButton);
    // Shown once states with a known layout are in the search.
    regionLabel->hide();
    regionButton->hide();
    grid->addWidget(regionLabel, 2, 2);
    grid->addWidget(regionButton, 2, 3, Qt::AlignLeft);
    regionButton->setMinimumWidth(alignBox->sizeHint().width());
    grid->setColumnStretch(3, 1);
}

void ValueTypePanel::listen()
{
    connect(widthBox, &QComboBox::currentIndexChanged, this, &ValueTypePanel::settingsEdited);
    connect(kindBox, &QComboBox::currentIndexChanged, this, &ValueTypePanel::kindEdited);
    // "some types…" chosen again asks for the types again.
    connect(kindBox, &QComboBox::activated, this, [this](int index) {
        if (index == SomeTypesEntry && !typesAsked && !updatingControls && !session.busy() && chooseSomeTypes()) {
            settingsEdited();
        }
        typesAsked = false;
    });
    connect(toleranceEdit, &QLineEdit::editingFinished, this, &ValueTypePanel::settingsEdited);
    connect(alignBox, &QComboBox::currentIndexChanged, this, &ValueTypePanel::settingsEdited);
    connect(signedBox, &QCheckBox::toggled, this, &ValueTypePanel::settingsEdited);
    connect(bigEndianBox, &QCheckBox::toggled, this, &ValueTypePanel::settingsEdited);
    connect(rangeBox, &QCheckBox::toggled, this, &ValueTypePanel::settingsEdited);
    connect(rangeStartEdit, &QLineEdit::editingFinished, this, &ValueTypePanel::settingsEdited);
    connect(rangeEndEdit, &QLineEdit::editingFinished, this, &ValueTypePanel::settingsEdited);
}

void ValueTypePanel::kindEdited()
{
    if (kindBox->currentIndex() >= AnyTypeEntry) {
        if (!updatingControls && kindBox->currentIndex() == SomeTypesEntry) {
            // The activation that follows a choice in the box asks no more;
            // a change made by the program has none.
            typesAsked = true;
            QTimer::singleShot(0, this, [this] { typesAsked = false; });
            if (!chooseSomeTypes()) {
                showSettings();
                return;
            }
        }
        settingsEdited();
        return;
    }
    // A width the kind has not: the nearest it has.
    const auto kind = Kinds[std::clamp(kindBox->currentIndex(), 0, 2)];
    const int width = widthAt(widthBox->currentIndex());
    if (!updatingControls && kind != marvek::ValueType::Kind::Integer) {
        updatingControls = true;
        signedBox->setChecked(false);
        if (!marvek::ValueType::KindHasWidth(kind, width)) {
            widthBox->setCurrentIndex(widthIndex(marvek::ValueType::NearestWidth(kind, width)));
        }
        updatingControls = false;
    }
    settingsEdited();
}

void ValueTypePanel::showSettings()
{
    const marvek::StateSearch& search = session.search();
    updatingControls = true;
    const marvek::ValueType& type = search.Type();
    widthBox->setCurrentIndex(widthIndex(type.Width));
    const auto& lanes = search.Settings().Lanes;
    if (!lanes.empty() && lanes != marvek::ValueType::Every()) {
        someTypes = lanes;
    }
    kindBox->setCurrentIndex(lanes.empty()                        ? (type.IsFloat() ? 1 : type.IsBcd() ? 2 : 0)
                             : lanes == marvek::ValueType::Every() ? AnyTypeEntry
                                                                   : SomeTypesEntry);
    signedBox->setChecked(type.Signed);
    toleranceEdit->setText(search.Settings().Tolerance != 0 ? QString::number(search.Settings().Tolerance, 'g', 17)
                                                             : QString());
    toleranceEdit->setModified(false);
    bigEndianBox->setChecked(type.BigEndian);
    alignBox->setCurrentIndex(
        std::max(0, alignBox->findData(search.Settings().NaturalAlign ? NaturalAlignment : search.Align())));
    rangeBox->setChecked(search.HasRange());
    rangeStartEdit->setText(search.HasRange() ? QString::number(search.RangeFirst()) : QString());
    rangeEndEdit->setText(search.HasRange() ? QString::number(search.RangeLast()) : QString());
    rangeStartEdit->setModified(false);
    rangeEndEdit->setModified(false);
    updatingControls = false;
}

void ValueTypePanel::enable(bool idle)
{
    const marvek::ValueType& type = session.search().Type();
    for (QWidget* control : std::initializer_list<QWidget*>{widthBox, kindBox, signedBox, bigEndianBox, alignBox, rangeBox}) {
        control->setEnabled(idle);
    }
    signedBox->setEnabled(idle && type.IsInteger());
    toleranceEdit->setEnabled(idle && type.IsFloat());
    // Over several types the types are the lanes': no width, sign or order.
    const auto& lanes = session.search().Settings().Lanes;
    if (!lanes.empty()) {
        widthBox->setEnabled(false);
        signedBox->setEnabled(false);
        bigEndianBox->setEnabled(false);
        toleranceEdit->setEnabled(idle && std::any_of(lanes.begin(), lanes.end(), [](const marvek::ValueType& t) {
                                      return t.IsFloat();
                                  }));
    }
    rangeStartEdit->setEnabled(idle && rangeBox->isChecked());
    rangeEndEdit->setEnabled(idle && rangeBox->isChecked());
    regionButton->setEnabled(idle);
}

void ValueTypePanel::settingsEdited()
{
    if (updatingControls || session.busy()) {
        return;
    }
    SearchSession::Settings settings;
    settings.type.Width = widthAt(widthBox->currentIndex());
    settings.type.Number = Kinds[std::clamp(kindBox->currentIndex(), 0, 2)];
    settings.type.Signed = signedBox->isChecked() && settings.type.IsInteger();
    settings.tolerance = toleranceEdit->text();
    toleranceEdit->setModified(false);
    settings.type.BigEndian = bigEndianBox->isChecked();
    settings.align = alignBox->currentData().toInt();
    if (settings.align == NaturalAlignment) {
        settings.naturalAlign = true;
        settings.align = 1;
    }
    if (kindBox->currentIndex() >= AnyTypeEntry) {
        // The one type stays as it was, for when one type is chosen again.
        settings.type = session.search().Type();
        settings.lanes = kindBox->currentIndex() == AnyTypeEntry ? marvek::ValueType::Every() : someTypes;
    }
    settings.ranged = rangeBox->isChecked();
    settings.rangeStart = rangeStartEdit->text();
    settings.rangeEnd = rangeEndEdit->text();
    rangeStartEdit->setEnabled(rangeBox->isChecked());
    rangeEndEdit->setEnabled(rangeBox->isChecked());
    rangeStartEdit->setModified(false);
    rangeEndEdit->setModified(false);
    session.changeSettings(settings);
}

bool ValueTypePanel::chooseSomeTypes()
{
    const auto chosen = session.chooseTypes(someTypes);
    if (!chosen) {
        return false;
    }
    someTypes = *chosen;
    QStringList names;
    for (const marvek::ValueType& type : someTypes) {
        names << QString::fromStdString(type.ShortName());
    }
    QSettings().setValue(SomeTypesKey, names);
    return true;
}

void ValueTypePanel::showRegions()
{
    const auto& layout = session.layout();
    const QStringList& chosen = session.regions();
    // Regions still chosen when the states that had them are gone stay in
    // sight, so that they can be let go.
    regionLabel->setVisible(layout.has_value() || !chosen.isEmpty());
    regionButton->setVisible(layout.has_value() || !chosen.isEmpty());
    regionButton->setText(chosen.isEmpty() ? tr("all") : chosen.join(QStringLiteral(", ")));
    QStringList names;
    for (const std::string& region : layout ? layout->RegionNames() : std::vector<std::string>()) {
        names << QString::fromStdString(region);
    }
    // The entries stay while the layout does (one of them may be what
    // asked for this): only their checks change.
    const QList<QAction*> entries = regionMenu->actions();
    if (!names.isEmpty() && entries.size() == names.size() + 2) {
        entries[0]->setChecked(chosen.isEmpty());
        bool same = true;
        for (qsizetype k = 0; k < names.size(); ++k) {
            same = same && entries[k + 2]->text() == names[k];
            entries[k + 2]->setChecked(chosen.contains(names[k]));
        }
        if (same) {
            return;
        }
    }
    regionMenu->clear();
    if (!layout && chosen.isEmpty()) {
        return;
    }
    // The boxes are ticked while the menu is open (a click, or Space); the
    // choice reaches the session once it closes.
    QAction* all = regionMenu->addAction(tr("All regions"));
    all->setCheckable(true);
    all->setChecked(chosen.isEmpty());
    connect(all, &QAction::toggled, this, [this](bool on) {
        const QList<QAction*> boxes = regionMenu->actions();
        for (qsizetype k = 2; on && k < boxes.size(); ++k) {
            boxes[k]->setChecked(false);
        }
    });
    regionMenu->addSeparator();
    for (const QString& name : names) {
        QAction* made = regionMenu->addAction(name);
        made->setCheckable(true);
        made->setChecked(chosen.contains(name));
        connect(made, &QAction::toggled, this, [this](bool) {
            QStringList ticked = tickedRegions();
            regionMenu->actions().front()->setChecked(ticked.isEmpty());
        });
    }
}

QStringList ValueTypePanel::tickedRegions() const
{
    QStringList ticked;
    const QList<QAction*> boxes = regionMenu->actions();
    for (qsizetype k = 2; k < boxes.size(); ++k) {
        if (boxes[k]->isChecked()) {
            ticked << boxes[k]->text();
        }
    }
    return ticked;
}

void ValueTypePanel::regionMenuClosed()
{
    if (regionChoiceDropped) {
        regionChoiceDropped = false;
        showRegions();
        return;
    }
    // A click closes the menu before it ticks its box, and the menu is made
    // again after a choice: the choice is read, and reaches the session,
    // once the menu is done with.
    QTimer::singleShot(0, this, [this] {
        const QStringList wanted = tickedRegions();
        if (wanted != session.regions()) {
            session.chooseRegions(wanted);
        }
        showRegions();
    });
}

bool ValueTypePanel::regionMenuKey(QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Space:
        if (QAction* box = regionMenu->activeAction(); box != nullptr && box->isCheckable()) {
            box->setChecked(!box->isChecked() || box == regionMenu->actions().front());
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        regionMenu->hide();
        return true;
    case Qt::Key_Escape:
        regionChoiceDropped = true;
        regionMenu->hide();
        return true;
    default:
        return false;
    }
}

bool ValueTypePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == regionMenu && event->type() == QEvent::KeyPress && regionMenuKey(static_cast<QKeyEvent*>(event))) {
        return true;
    }
    return QGroupBox::eventFilter(watched, event);
}
