/*
 * Implements the dialog interface with Qt's own modal boxes; it holds no state, so one object can
 * serve any number of calls.
 */
#pragma once

#include "search_dialogs.h"

// The real dialogs: QFileDialog, QMessageBox and QInputDialog.
class QtSearchDialogs : public SearchDialogs {
public:
    QStringList openFileNames(QWidget* parent, const QString& title, const QString& filter) override;
    // A cancelled choice comes back as nullopt, never as an empty name.
    std::optional<QString> openFileName(QWidget* parent, const QString& title, const QString& filter) override;
    std::optional<QString> saveFileName(QWidget* parent, const QString& title, const QString& filter,
                                        const QString& suggested) override;
    bool question(QWidget* parent, const QString& title, const QString& text) override;
    void message(QWidget* parent, const QString& title, const QString& text, Icon icon) override;
    // `current` is the index of the entry selected at first.
    std::optional<int> chooseOne(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                                 int current) override;
};
