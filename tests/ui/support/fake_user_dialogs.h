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

    QQueue<std::optional<QString>> names;
    QList<FileRequest> requests;
    QStringList filters;
    QStringList messages;
};
