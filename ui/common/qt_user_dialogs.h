#pragma once

#include "user_dialogs.h"

#include <memory>

class QFileDialog;
class QInputDialog;
class QMessageBox;

// The real dialogs: QFileDialog, QMessageBox and QInputDialog.
class QtUserDialogs : public UserDialogs {
public:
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

    // The dialogs that the calls above run, built but not yet shown, so that
    // their settings and their size can be looked at.
    static std::unique_ptr<QFileDialog> makeFileDialog(QWidget* parent, const FileRequest& request);
    // The dialog of chooseItem and askText, before its list or text is set.
    static std::unique_ptr<QInputDialog> makeInputDialog(QWidget* parent, const QString& title, const QString& label);
    static std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, const QString& title, const QString& text,
                                                       Icon icon);
    static std::unique_ptr<QMessageBox> makeQuestionBox(QWidget* parent, const QString& title, const QString& text,
                                                        Buttons buttons);

    // The width that a window needs for the window manager to show `title`
    // in full: the text in a bold title-bar font, with room for the window
    // icon and three frame buttons (some window managers draw minimize and
    // maximize on every window) and the title's padding.
    static int titleBarWidth(const QString& title);
};
