#pragma once

// What every side window of the main window does: it opens modal, centred
// over its owner, takes the input away from the owner while it is open,
// closes with its close box and gives the input back.

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <memory>

// Opens the window that `open` makes over an owner and checks it; the
// failures are the calling test's.
inline void checkModalAndCentred(const std::function<std::unique_ptr<QDialog>(QWidget& owner)>& open)
{
    QWidget owner;
    owner.setGeometry(120, 90, 640, 480);
    auto* button = new QPushButton(QStringLiteral("Menu"), &owner);
    button->setGeometry(10, 10, 100, 30);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    owner.show();
    const QPoint onButton = button->geometry().center();

    const std::unique_ptr<QDialog> opened = open(owner);
    QDialog* window = opened.get();
    bool wasModal = false;
    QWidget* modal = nullptr;
    int clicksWhileOpen = -1;
    QPoint centreOffset;
    bool closedByCloseBox = false;
    QTimer::singleShot(0, window, [&] {
        wasModal = window->isModal();
        modal = QApplication::activeModalWidget();
        QTest::mouseClick(owner.windowHandle(), Qt::LeftButton, Qt::NoModifier, onButton);
        clicksWhileOpen = clicks;
        centreOffset = window->frameGeometry().center() - owner.frameGeometry().center();
        window->close();  // the close box
        closedByCloseBox = !window->isVisible();
        if (!closedByCloseBox) {
            window->done(QDialog::Rejected);
        }
    });
    window->exec();

    QVERIFY(closedByCloseBox);
    QVERIFY(wasModal);
    QCOMPARE(modal, window);
    QCOMPARE(clicksWhileOpen, 0);
    QVERIFY2(centreOffset.manhattanLength() <= 2, qPrintable(QStringLiteral("offset %1,%2")
                                                                 .arg(centreOffset.x())
                                                                 .arg(centreOffset.y())));
    QVERIFY(!window->isVisible());
    // Once it is closed the main window takes input again.
    QTest::mouseClick(owner.windowHandle(), Qt::LeftButton, Qt::NoModifier, onButton);
    QCOMPARE(clicks, 1);
}
