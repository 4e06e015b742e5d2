#pragma once

#include "user_dialogs.h"

// The dialogs of another UserDialogs, opened over one window whenever the
// caller names no parent: for objects that hold no widgets, such as the
// search session, whose dialogs belong over the window that shows them.
class WindowDialogs : public UserDialogs {
public:
    // `dialogs` and `window` must outlive this object.
    WindowDialogs(UserDialogs& dialogs, QWidget* window) : dialogs(dialogs), window(window) {}

    std::optional<QString> chooseFileName(QWidget* parent, const FileRequest& request) override;
    QStringList chooseFileNames(QWidget* parent, const FileRequest& request) override;
    void message(QWidget* parent, const QString& title, const QString& text, Icon icon) override;
    Answer ask(QWidget* parent, const QString& title, const QString& text, Buttons buttons) override;
    std::optional<int> chooseItem(QWidget* parent, const QString& title, const QString& label,
                                  const QStringList& items, int current) override;
    std::optional<QList<int>> chooseItems(QWidget* parent, const QString& title, const QString& label,
                                          const QStringList& items, const QList<int>& ticked) override;
    std::optional<QString> askText(QWidget* parent, const QString& title, const QString& label,
                                   const QString& text) override;

private:
    QWidget* over(QWidget* parent) const { return parent != nullptr ? parent : window; }

    UserDialogs& dialogs;
    QWidget* window;
};
