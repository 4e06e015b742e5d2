#include "qt_user_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QMessageBox::Icon shownIcon(UserDialogs::Icon icon)
{
    switch (icon) {
    case UserDialogs::Icon::None:
        return QMessageBox::NoIcon;
    case UserDialogs::Icon::Information:
        return QMessageBox::Information;
    case UserDialogs::Icon::Warning:
        return QMessageBox::Warning;
    case UserDialogs::Icon::Error:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// A short text makes a box so narrow that the window manager cuts its title
// down to "...". The box takes the width of its layout, so a spacer across
// the layout keeps it wide enough for the title.
void widenForTitle(QMessageBox& box)
{
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const QMargins margins = grid->contentsMargins();
        const int inside = QtUserDialogs::titleBarWidth(box.windowTitle()) - margins.left() - margins.right();
        grid->addItem(new QSpacerItem(inside, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
}

} // namespace

std::unique_ptr<QFileDialog> QtUserDialogs::makeFileDialog(QWidget* parent, const FileRequest& request)
{
    // Without a suggested name the dialog opens where it was last used. Only
    // a save dialog asks whether to replace a file; an open dialog suits a
    // report name too: the report is written only when a comparison runs.
    auto dialog = std::make_unique<QFileDialog>(parent, request.title, request.suggested, request.filter);
    switch (request.mode) {
    case FileRequest::Mode::ExistingFile:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case FileRequest::Mode::ExistingFiles:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        break;
    case FileRequest::Mode::AnyFile:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::AnyFile);
        break;
    case FileRequest::Mode::SaveFile:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        break;
    }
    if (!request.acceptLabel.isEmpty()) {
        dialog->setLabelText(QFileDialog::Accept, request.acceptLabel);
    }
    return dialog;
}

QStringList QtUserDialogs::chooseFileNames(QWidget* parent, const FileRequest& request)
{
    const std::unique_ptr<QFileDialog> dialog = makeFileDialog(parent, request);
    if (dialog->exec() != QDialog::Accepted) {
        return {};
    }
    return dialog->selectedFiles();
}

std::optional<QString> QtUserDialogs::chooseFileName(QWidget* parent, const FileRequest& request)
{
    const QStringList names = chooseFileNames(parent, request);
    if (names.isEmpty()) {
        return std::nullopt;
    }
    return names.constFirst();
}

int QtUserDialogs::titleBarWidth(const QString& title)
{
    // The window manager's font is not known here; Qt's title-bar font in
    // bold, as most themes draw titles, stands in for it.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int text = QFontMetrics(font).horizontalAdvance(title);
    // The icon and each frame button are about as wide as the title bar is
    // high; the title gets as much again of padding on either side.
    const int button = qMax(QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight), QFontMetrics(font).height());
    constexpr int iconAndButtons = 4;
    constexpr int padding = 2;
    return text + (iconAndButtons + padding) * button;
}

std::unique_ptr<QInputDialog> QtUserDialogs::makeInputDialog(QWidget* parent, const QString& title,
                                                             const QString& label)
{
    auto dialog = std::make_unique<QInputDialog>(parent);
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    // As wide as its title needs, so that the window manager shows it
    // whole: the dialog keeps to its layout's size, its label sets it.
    if (auto* shown = dialog->findChild<QLabel*>()) {
        const QMargins margins = dialog->layout() != nullptr ? dialog->layout()->contentsMargins() : QMargins();
        shown->setMinimumWidth(titleBarWidth(title) - margins.left() - margins.right());
    }
    return dialog;
}

std::unique_ptr<QMessageBox> QtUserDialogs::makeMessageBox(QWidget* parent, const QString& title, const QString& text,
                                                           Icon icon)
{
    auto box = std::make_unique<QMessageBox>(shownIcon(icon), title, text, QMessageBox::Ok, parent);
    widenForTitle(*box);
    return box;
}

std::unique_ptr<QMessageBox> QtUserDialogs::makeQuestionBox(QWidget* parent, const QString& title, const QString& text,
                                                            Buttons buttons)
{
    QMessageBox::StandardButtons shown = QMessageBox::Yes | QMessageBox::No;
    QMessageBox::StandardButton safest = QMessageBox::No;
    if (buttons == Buttons::YesNoCancel) {
        shown = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        safest = QMessageBox::Cancel;
    } else if (buttons == Buttons::SaveDiscardCancel) {
        shown = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
        safest = QMessageBox::Cancel;
    }
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, title, text, shown, parent);
    // Each answer has its Alt key, as the buttons of the windows have.
    const std::pair<QMessageBox::StandardButton, const char*> keys[] = {
        {QMessageBox::Yes, QT_TRANSLATE_NOOP("QtUserDialogs", "&Yes")},
        {QMessageBox::No, QT_TRANSLATE_NOOP("QtUserDialogs", "&No")},
        {QMessageBox::Save, QT_TRANSLATE_NOOP("QtUserDialogs", "&Save")},
        {QMessageBox::Discard, QT_TRANSLATE_NOOP("QtUserDialogs", "&Discard")},
        {QMessageBox::Cancel, QT_TRANSLATE_NOOP("QtUserDialogs", "&Cancel")},
    };
    for (const auto& [button, caption] : keys) {
        if (QAbstractButton* shownButton = box->button(button)) {
            shownButton->setText(QCoreApplication::translate("QtUserDialogs", caption));
        }
    }
    box->setDefaultButton(safest);
    box->setEscapeButton(safest);
    widenForTitle(*box);
    return box;
}

void QtUserDialogs::message(QWidget* parent, const QString& title, const QString& text, Icon icon)
{
    makeMessageBox(parent, title, text, icon)->exec();
}

UserDialogs::Answer QtUserDialogs::ask(QWidget* parent, const QString& title, const QString& text, Buttons buttons)
{
    const std::unique_ptr<QMessageBox> box = makeQuestionBox(parent, title, text, buttons);
    box->exec();
    switch (box->standardButton(box->clickedButton())) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Save:
        return Answer::Save;
    case QMessageBox::Discard:
        return Answer::Discard;
    default:
        return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
    }
}

std::optional<int> QtUserDialogs::chooseItem(QWidget* parent, const QString& title, const QString& label,
                                             const QStringList& items, int current)
{
    const std::unique_ptr<QInputDialog> dialog = makeInputDialog(parent, title, label);
    dialog->setComboBoxItems(items);
    dialog->setComboBoxEditable(false);
    if (current >= 0 && current < items.size()) {
        dialog->setTextValue(items.at(current));
    }
    if (dialog->exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return static_cast<int>(items.indexOf(dialog->textValue()));
}

std::optional<QList<int>> QtUserDialogs::chooseItems(QWidget* parent, const QString& title, const QString& label,
                                                     const QStringList& items, const QList<int>& ticked)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* caption = new QLabel(label);
    caption->setMinimumWidth(titleBarWidth(title));
    layout->addWidget(caption);
    auto* list = new QListWidget;
    for (qsizetype k = 0; k < items.size(); ++k) {
        auto* entry = new QListWidgetItem(items[k], list);
        entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        entry->setCheckState(ticked.contains(static_cast<int>(k)) ? Qt::Checked : Qt::Unchecked);
    }
    caption->setBuddy(list);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    QList<int> chosen;
    for (int k = 0; k < list->count(); ++k) {
        if (list->item(k)->checkState() == Qt::Checked) {
            chosen << k;
        }
    }
    return chosen;
}

std::optional<QString> QtUserDialogs::askText(QWidget* parent, const QString& title, const QString& label,
                                              const QString& text)
{
    const std::unique_ptr<QInputDialog> dialog = makeInputDialog(parent, title, label);
    dialog->setTextValue(text);
    if (dialog->exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog->textValue();
}
