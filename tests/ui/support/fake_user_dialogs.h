#pragma once

#include "user_dialogs.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Answers the file dialog from a queue of names (nothing queued, or a queued
// nullopt, is a cancel) and records every dialog and message box.
class FakeUserDialogs : public UserDialogs {
public:
    void queueName(std::optional<QString> name) { names.enqueue(std::move(name)); }

    std::optional<QString> chooseFileName(QWidget*, const FileRequest& request) override
    {
        requests.append(request);
        filters.append(request.filter);
        return names.isEmpty() ? std::nullopt : names.dequeue();
    }

    // Recorded as "title: text", "+icon" appended when shown with an icon.
    void message(QWidget*, const QString& text, const QString& title, bool withIcon) override
    {
        messages.append(title + QStringLiteral(": ") + text + (withIcon ? QStringLiteral(" +icon") : QString()));
    }

    // Answers lists from a queue of indices (nothing queued is a cancel) and
    // records them as "title: label: item|item|...".
    std::optional<int> chooseItem(QWidget*, const QString& title, const QString& label, const QStringList& items) override
    {
        lists.append(title + QStringLiteral(": ") + label + QStringLiteral(": ") + items.join(QLatin1Char('|')));
        return choices.isEmpty() ? std::nullopt : choices.dequeue();
    }

    QQueue<std::optional<QString>> names;
    QQueue<std::optional<int>> choices;
    QStringList lists;
    QList<FileRequest> requests;
    QStringList filters;
    QStringList messages;
};
