#include "qt_user_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

std::optional<QString> QtUserDialogs::openFileName(QWidget* parent, const QString& filter)
{
    // An open dialog that also accepts a name that does not exist yet, so a
    // new report file can be named from it.
    QFileDialog dialog(parent, QString(), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

void QtUserDialogs::message(QWidget* parent, const QString& text, const QString& title, bool withIcon)
{
    QMessageBox box(withIcon ? QMessageBox::Information : QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box.exec();
}
