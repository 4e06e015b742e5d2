/*
 * Answers the search window's questions with Qt's modal dialogs, so each call blocks until the
 * user has closed the box. Qt's ways of reporting a cancel (an empty name, a false flag) become an
 * empty optional here.
 */
#include "qt_search_dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

QStringList QtSearchDialogs::openFileNames(QWidget* parent, const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, title, QString(), filter);
}

std::optional<QString> QtSearchDialogs::openFileName(QWidget* parent, const QString& title, const QString& filter)
{
    const QString name = QFileDialog::getOpenFileName(parent, title, QString(), filter);
    // Qt returns an empty string on cancel, so an empty name never reaches the caller as a choice.
    return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
}

std::optional<QString> QtSearchDialogs::saveFileName(QWidget* parent, const QString& title, const QString& filter,
                                                     const QString& suggested)
{
    const QString name = QFileDialog::getSaveFileName(parent, title, suggested, filter);
    return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
}

bool QtSearchDialogs::question(QWidget* parent, const QString& title, const QString& text)
{
    // No is the default button, so pressing Enter without choosing does not confirm.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

void QtSearchDialogs::message(QWidget* parent, const QString& title, const QString& text, Icon icon)
{
    const QMessageBox::Icon shown = icon == Icon::Error     ? QMessageBox::Critical
                                    : icon == Icon::Warning ? QMessageBox::Warning
                                                            : QMessageBox::Information;
    QMessageBox box(shown, title, text, QMessageBox::Ok, parent);
    box.exec();
}

std::optional<int> QtSearchDialogs::chooseOne(QWidget* parent, const QString& title, const QString& label,
                                              const QStringList& items, int current)
{
    bool ok = false;
    const QString chosen = QInputDialog::getItem(parent, title, label, items, current, false, &ok);
    if (!ok) {
        return std::nullopt;
    }
    // getItem returns text, not a place, so the items must differ: with A, B, A, picking the last
    // one gives index 0.
    const int index = static_cast<int>(items.indexOf(chosen));
    return index < 0 ? std::nullopt : std::optional<int>(index);
}
