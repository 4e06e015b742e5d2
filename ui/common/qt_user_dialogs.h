#pragma once

#include "user_dialogs.h"

// The real dialogs: QFileDialog and QMessageBox.
class QtUserDialogs : public UserDialogs {
public:
    std::optional<QString> openFileName(QWidget* parent, const QString& filter) override;
    void message(QWidget* parent, const QString& text, const QString& title, bool withIcon = true) override;
};
