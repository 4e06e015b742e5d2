#pragma once

#include "user_dialogs.h"

#include <QQueue>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Answers the open-file dialog from a queue of names (nothing queued, or a
// queued nullopt, is a cancel) and records every dialog and message box.
class FakeUserDialogs : public UserDialogs {
public:
    void queueName(std::optional<QString> name) { names.enqueue(std::move(name)); }

    std::optional<QString> openFileName(QWidget*, const QString& filter) override
    {
        filters.append(filter);
        return names.isEmpty() ? std::nullopt : names.dequeue();
    }

    // Recorded as "title: text", "+icon" appended when shown with an icon.
    void message(QWidget*, const QString& text, const QString& title, bool withIcon) override
    {
        messages.append(title + QStringLiteral(": ") + text + (withIcon ? QStringLiteral(" +icon") : QString()));
    }

    QQueue<std::optional<QString>> names;
    QStringList filters;
    QStringList messages;
};
