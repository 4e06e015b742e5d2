#pragma once

#include "user_dialogs.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Answers the windows' dialogs from queues and records every dialog, message
// box and question, and the window each was opened over (`parents`).
// Nothing queued is a cancel: no file, no entry, and the answer No, or
// Cancel where the question has it.
class FakeUserDialogs : public UserDialogs {
public:
    void queueName(std::optional<QString> name) { names.enqueue(std::move(name)); }

    std::optional<QString> chooseFileName(QWidget* parent, const FileRequest& request) override
    {
        parents.append(parent);
        requests.append(request);
        filters.append(request.filter);
        return names.isEmpty() ? std::nullopt : names.dequeue();
    }

    QStringList chooseFileNames(QWidget* parent, const FileRequest& request) override
    {
        parents.append(parent);
        requests.append(request);
        filters.append(request.filter);
        return fileLists.isEmpty() ? QStringList() : fileLists.dequeue();
    }

    // Recorded as "title: text", with " +information", " +warning" or
    // " +error" appended when shown with an icon.
    void message(QWidget* parent, const QString& title, const QString& text, Icon icon) override
    {
        parents.append(parent);
        static const char* const suffixes[] = {"", " +information", " +warning", " +error"};
        messages.append(title + QStringLiteral(": ") + text + QLatin1String(suffixes[static_cast<int>(icon)]));
    }

    // Recorded as "title: text".
    Answer ask(QWidget* parent, const QString& title, const QString& text, Buttons buttons) override
    {
        parents.append(parent);
        questions.append(title + QStringLiteral(": ") + text);
        if (!answers.isEmpty()) {
            return answers.dequeue();
        }
        return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
    }

    // Recorded as "title: label: item|item|...", the items alone in
    // `offered`.
    std::optional<int> chooseItem(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                                  int current) override
    {
        parents.append(parent);
        lists.append(title + QStringLiteral(": ") + label + QStringLiteral(": ") + items.join(QLatin1Char('|')));
        offered = items;
        selected.append(current);
        return choices.isEmpty() ? std::nullopt : choices.dequeue();
    }

    // Recorded in `lists` as "title: label: item|item|...", the items alone
    // in `offered` and those ticked at first in `ticked`.
    std::optional<QList<int>> chooseItems(QWidget* parent, const QString& title, const QString& label,
                                          const QStringList& items, const QList<int>& tickedFirst) override
    {
        parents.append(parent);
        lists.append(title + QStringLiteral(": ") + label + QStringLiteral(": ") + items.join(QLatin1Char('|')));
        offered = items;
        ticked = tickedFirst;
        return tickLists.isEmpty() ? std::nullopt : tickLists.dequeue();
    }

    // Recorded as "title: label: text", the text it started with.
    std::optional<QString> askText(QWidget* parent, const QString& title, const QString& label,
                                   const QString& text) override
    {
        parents.append(parent);
        prompts.append(title + QStringLiteral(": ") + label + QStringLiteral(": ") + text);
        return texts.isEmpty() ? std::nullopt : texts.dequeue();
    }

    QQueue<std::optional<QString>> names;
    QQueue<std::optional<QString>> texts;
    QQueue<QStringList> fileLists;
    QQueue<Answer> answers;
    QQueue<std::optional<int>> choices;
    QQueue<std::optional<QList<int>>> tickLists;
    QList<FileRequest> requests;
    QStringList filters;
    QStringList messages;
    QStringList questions;
    QStringList lists;
    QStringList prompts;
    QStringList offered;
    QList<int> selected;
    QList<int> ticked;
    QList<QWidget*> parents;
};
