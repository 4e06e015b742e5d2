#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// The dialogs and message boxes of the search window, behind an interface so
// that tests can answer them without a person.
class SearchDialogs {
public:
    enum class Icon { Information, Warning, Error };

    virtual ~SearchDialogs() = default;

    // Existing files to open; empty when the user cancelled.
    virtual QStringList openFileNames(QWidget* parent, const QString& title, const QString& filter) = 0;
    // One existing file to open, or nothing when the user cancelled.
    virtual std::optional<QString> openFileName(QWidget* parent, const QString& title, const QString& filter) = 0;
    // A file name to write, or nothing when the user cancelled.
    virtual std::optional<QString> saveFileName(QWidget* parent, const QString& title, const QString& filter,
                                                const QString& suggested) = 0;
    // A question answered with Yes (true) or No.
    virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;
    // An OK-only message box.
    virtual void message(QWidget* parent, const QString& title, const QString& text, Icon icon) = 0;
    // One entry of a list, by its index, or nothing when the user cancelled.
    virtual std::optional<int> chooseOne(QWidget* parent, const QString& title, const QString& label,
                                         const QStringList& items, int current) = 0;
};
