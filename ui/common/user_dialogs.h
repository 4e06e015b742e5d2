#pragma once

#include <QString>

#include <optional>

class QWidget;

// The dialogs and message boxes the windows show, behind an interface so that
// tests can answer them without a person.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    // An open-file dialog with one filter entry such as "All Files (*)".
    // Returns the chosen name (which may name a file that does not exist
    // yet), or nothing when the user cancelled.
    virtual std::optional<QString> openFileName(QWidget* parent, const QString& filter) = 0;

    // An OK-only message box. `withIcon` false shows it without an icon.
    virtual void message(QWidget* parent, const QString& text, const QString& title, bool withIcon = true) = 0;
};
