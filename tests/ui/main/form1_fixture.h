#pragma once

// The fixture of the main window tests: a fresh shown window on fake dialogs
// for every test function and every data row, with a folder for its files.

#include "clickable_label.h"
#include "fake_user_dialogs.h"
#include "form1.h"
#include "user_input.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A shown main window on fake dialogs, with a folder for its files whose
// name is not plain ASCII, so that paths must survive the trip to the engine.
class Form1Session {
public:
    FakeUserDialogs dialogs;
    std::unique_ptr<Form1> form;
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/marvek-säve-XXXXXX")};

    // True once the window is on the (offscreen) screen; only then does it
    // paint, so the progress bar can be watched.
    bool exposed = false;

    Form1Session()
        : form(std::make_unique<Form1>(dialogs))
    {
        form->show();
        exposed = QTest::qWaitForWindowExposed(form.get());
    }

    QString path(const QString& name) const { return folder.filePath(name); }

    // Chooses File 1, File 2 and the report through the labels.
    void chooseFiles(const QByteArray& one, const QByteArray& two)
    {
        writeFile(path(QStringLiteral("one.sav")), one);
        writeFile(path(QStringLiteral("two.sav")), two);
        dialogs.queueName(path(QStringLiteral("one.sav")));
        click(form->lblFile[0]);
        dialogs.queueName(path(QStringLiteral("two.sav")));
        click(form->lblFile[1]);
        dialogs.queueName(path(QStringLiteral("report.txt")));
        click(form->lblOutput);
    }

    QPushButton* enabledCompareButton() const
    {
        for (QPushButton* button : {form->cmdZero, form->cmdExact, form->cmdDifference}) {
            if (button->isEnabled()) {
                return button;
            }
        }
        return nullptr;
    }
};

// The base of the main window test classes: Qt Test runs init() before and
// cleanup() after every test function and data row.
class Form1Fixture : public QObject {
    Q_OBJECT

protected:
    std::unique_ptr<Form1Session> session;

private slots:
    void init()
    {
        session = std::make_unique<Form1Session>();
        QVERIFY(session->exposed);
        QVERIFY(session->folder.isValid());
    }

    void cleanup() { session.reset(); }
};
