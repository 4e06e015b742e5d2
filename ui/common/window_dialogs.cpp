#include "window_dialogs.h"

std::optional<QString> WindowDialogs::chooseFileName(QWidget* parent, const FileRequest& request)
{
    return dialogs.chooseFileName(over(parent), request);
}

QStringList WindowDialogs::chooseFileNames(QWidget* parent, const FileRequest& request)
{
    return dialogs.chooseFileNames(over(parent), request);
}

void WindowDialogs::message(QWidget* parent, const QString& title, const QString& text, Icon icon)
{
    dialogs.message(over(parent), title, text, icon);
}

UserDialogs::Answer WindowDialogs::ask(QWidget* parent, const QString& title, const QString& text, Buttons buttons)
{
    return dialogs.ask(over(parent), title, text, buttons);
}

std::optional<int> WindowDialogs::chooseItem(QWidget* parent, const QString& title, const QString& label,
                                             const QStringList& items, int current)
{
    return dialogs.chooseItem(over(parent), title, label, items, current);
}

std::optional<QList<int>> WindowDialogs::chooseItems(QWidget* parent, const QString& title, const QString& label,
                                                     const QStringList& items, const QList<int>& ticked)
{
    return dialogs.chooseItems(over(parent), title, label, items, ticked);
}

std::optional<QString> WindowDialogs::askText(QWidget* parent, const QString& title, const QString& label,
                                              const QString& text)
{
    // The optional is passed on as it is, so an empty text that was accepted stays distinct from a
    // cancelled dialog.
    return dialogs.askText(over(parent), title, label, text);
}
