#include "qt_user_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>

std::unique_ptr<QFileDialog> QtUserDialogs::makeFileDialog(QWidget* parent, const FileRequest& request)
{
    // No start folder: the dialog opens where it was last used. An open
    // dialog never asks whether to overwrite, which suits a report name too:
    // the report is written only when a comparison runs.
    auto dialog = std::make_unique<QFileDialog>(parent, request.title, QString(), request.filter);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(request.mode == FileRequest::Mode::ExistingFile ? QFileDialog::ExistingFile
                                                                        : QFileDialog::AnyFile);
    if (!request.acceptLabel.isEmpty()) {
        dialog->setLabelText(QFileDialog::Accept, request.acceptLabel);
    }
    return dialog;
}

std::optional<QString> QtUserDialogs::chooseFileName(QWidget* parent, const FileRequest& request)
{
    const std::unique_ptr<QFileDialog> dialog = makeFileDialog(parent, request);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog->selectedFiles().constFirst();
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

std::unique_ptr<QMessageBox> QtUserDialogs::makeMessageBox(QWidget* parent, const QString& text, const QString& title,
                                                           bool withIcon)
{
    auto box = std::make_unique<QMessageBox>(withIcon ? QMessageBox::Information : QMessageBox::NoIcon, title, text,
                                             QMessageBox::Ok, parent);
    // A short text makes a box so narrow that the window manager cuts its
    // title down to "...". The box takes the width of its layout, so a
    // spacer across the layout keeps it wide enough for the title.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        const QMargins margins = grid->contentsMargins();
        const int inside = titleBarWidth(title) - margins.left() - margins.right();
        grid->addItem(new QSpacerItem(inside, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    return box;
}

void QtUserDialogs::message(QWidget* parent, const QString& text, const QString& title, bool withIcon)
{
    makeMessageBox(parent, text, title, withIcon)->exec();
}

std::optional<int> QtUserDialogs::chooseItem(QWidget* parent, const QString& title, const QString& label,
                                             const QStringList& items)
{
    bool accepted = false;
    const QString chosen = QInputDialog::getItem(parent, title, label, items, 0, false, &accepted);
    if (!accepted) {
        return std::nullopt;
    }
    return static_cast<int>(items.indexOf(chosen));
}
