#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// What a file dialog is asked to choose.
struct FileRequest {
    enum class Mode {
        ExistingFile,  // only the name of a file that exists is accepted
        AnyFile,       // a new name too; an existing file is taken without a question
    };

    QString title;        // the dialog's title: what it chooses
    QString filter;       // one filter entry such as "All Files (*)"
    Mode mode = Mode::ExistingFile;
    QString acceptLabel;  // the accept button's caption; empty keeps the dialog's own
};

// The dialogs and message boxes the windows show, behind an interface so that
// tests can answer them without a person.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    // A file dialog as `request` describes it. Returns the chosen name, or
    // nothing when the user cancelled.
    virtual std::optional<QString> chooseFileName(QWidget* parent, const FileRequest& request) = 0;

    // An OK-only message box. `withIcon` false shows it without an icon.
    virtual void message(QWidget* parent, const QString& text, const QString& title, bool withIcon = true) = 0;

    // A list to choose one entry from, under `label`. Returns the index of
    // the chosen entry, or nothing when the user cancelled.
    virtual std::optional<int> chooseItem(QWidget* parent, const QString& title, const QString& label,
                                          const QStringList& items) = 0;
};
