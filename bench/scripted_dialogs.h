#pragma once

#include "user_dialogs.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Answers the open-file dialogs with a fixed list of names, one per dialog,
// and keeps the message boxes' texts instead of showing them.
class ScriptedDialogs : public UserDialogs {
public:
    explicit ScriptedDialogs(QStringList names)
        : answers(std::move(names))
    {
    }

    std::optional<QString> openFileName(QWidget*, const QString&) override
    {
        if (answers.isEmpty()) {
            return std::nullopt;
        }
        return answers.takeFirst();
    }

    void message(QWidget*, const QString& text, const QString& title, bool) override
    {
        messages.append(title + QStringLiteral(": ") + text);
    }

    QStringList messages;

private:
    QStringList answers;
};
