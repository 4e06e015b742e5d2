/*
 * Stands in for the real dialogs so that a test can run the search window without a user. The test
 * fills the queues before the action that opens a dialog, and each call takes the next answer;
 * afterwards the test reads what was recorded.
 */
#pragma once

#include "search_dialogs.h"

#include <QQueue>
#include <QString>
#include <QStringList>

#include <optional>

// Answers the search window's dialogs from queues (an empty queue is a
// cancel, or No for a question) and records every question and message.
class FakeSearchDialogs : public SearchDialogs {
public:
    QStringList openFileNames(QWidget*, const QString&, const QString&) override
    {
        return fileLists.isEmpty() ? QStringList() : fileLists.dequeue();
    }
    std::optional<QString> openFileName(QWidget*, const QString&, const QString&) override
    {
        // An answer queued as nullopt is a cancel too, which lets a test cancel one dialog and
        // answer a later one.
        return names.isEmpty() ? std::nullopt : names.dequeue();
    }
    std::optional<QString> saveFileName(QWidget*, const QString&, const QString&, const QString&) override
    {
        return names.isEmpty() ? std::nullopt : names.dequeue();
    }
    bool question(QWidget*, const QString& title, const QString& text) override
    {
        questions << title + QStringLiteral(": ") + text;
        // The emptiness check comes first because an empty queue must not be dequeued.
        return !answers.isEmpty() && answers.dequeue();
    }
    // Recorded as "title: text".
    void message(QWidget*, const QString& title, const QString& text, Icon) override
    {
        messages << title + QStringLiteral(": ") + text;
    }
    std::optional<int> chooseOne(QWidget*, const QString&, const QString&, const QStringList& items, int) override
    {
        // Holds the items of the latest choice only.
        offered = items;
        return choices.isEmpty() ? std::nullopt : choices.dequeue();
    }

    QQueue<QStringList> fileLists;
    // Shared by the open and save dialogs, so names must be queued in the order the dialogs
    // appear.
    QQueue<std::optional<QString>> names;
    QQueue<bool> answers;
    QQueue<std::optional<int>> choices;
    QStringList questions;
    QStringList messages;
    QStringList offered;
};
