#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// What a file dialog is asked to choose.
struct FileRequest {
    enum class Mode {
        ExistingFile,   // only the name of a file that exists is accepted
        ExistingFiles,  // one or more files that exist (chooseFileNames)
        AnyFile,        // a new name too; an existing file is taken without a question
        SaveFile,       // a name to write: the dialog asks before it takes an existing file
    };

    QString title;        // the dialog's title: what it chooses
    QString filter;       // filter entries such as "All Files (*)", separated by ";;"
    Mode mode = Mode::ExistingFile;
    QString acceptLabel;  // the accept button's caption; empty keeps the dialog's own
    QString suggested;    // the name or path the dialog starts with; empty: where it was last used
};

// The dialogs and message boxes the windows show, behind an interface so that
// tests can answer them without a person. Message boxes and questions take
// their title before their text. A widget is named only as the window a
// dialog opens over, and never used here: what asks through the interface
// (the search session, which names no window) needs Qt Core alone, and the
// widgets are QtUserDialogs'.
class UserDialogs {
public:
    enum class Icon { None, Information, Warning, Error };
    // The buttons of a question; the first answer of each is its Yes.
    enum class Buttons { YesNo, YesNoCancel, SaveDiscardCancel };
    enum class Answer { Yes, No, Save, Discard, Cancel };

    virtual ~UserDialogs() = default;

    // A file dialog as `request` describes it. Returns the chosen name, or
    // nothing when the user cancelled.
    virtual std::optional<QString> chooseFileName(QWidget* parent, const FileRequest& request) = 0;
    // The same for several existing files; empty when the user cancelled.
    virtual QStringList chooseFileNames(QWidget* parent, const FileRequest& request) = 0;

    // An OK-only message box.
    virtual void message(QWidget* parent, const QString& title, const QString& text, Icon icon) = 0;

    // A question. Closing the box answers No, or Cancel where it has one;
    // that is also the answer a bare Enter gives.
    virtual Answer ask(QWidget* parent, const QString& title, const QString& text, Buttons buttons) = 0;

    // A list to choose one entry from, under `label`, with the entry
    // `current` selected. Returns the index of the chosen entry, or nothing
    // when the user cancelled.
    virtual std::optional<int> chooseItem(QWidget* parent, const QString& title, const QString& label,
                                          const QStringList& items, int current) = 0;

    // A list of entries to tick, under `label`, those at `ticked` ticked to
    // begin with. Returns the indices ticked, in the list's order, or
    // nothing when the user cancelled.
    virtual std::optional<QList<int>> chooseItems(QWidget* parent, const QString& title, const QString& label,
                                                  const QStringList& items, const QList<int>& ticked) = 0;

    // A line of text to type under `label`, starting as `text`. Returns what
    // was typed, or nothing when the user cancelled.
    virtual std::optional<QString> askText(QWidget* parent, const QString& title, const QString& label,
                                           const QString& text) = 0;
};
