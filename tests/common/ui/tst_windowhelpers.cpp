#include "common/ui/WindowHelpers.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QTest>

class TestWindowHelpers : public QObject
{
    Q_OBJECT
private slots:
    void topmost();
    void taskbarButton();
};

void TestWindowHelpers::topmost()
{
    QDialog dialog;
    dialog.setGeometry(40, 50, 300, 200);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QRect before = dialog.geometry();

    Set_Topmost(&dialog, true);
    QVERIFY(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(dialog.windowType(), Qt::Dialog);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.geometry(), before);

    // Asked again (as every activation does): the native window is left alone.
    const WId id = dialog.winId();
    Set_Topmost(&dialog, true);
    QCOMPARE(dialog.winId(), id);

    Set_Topmost(&dialog, false);
    QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.geometry(), before);

    // A hidden window is shown.
    QDialog hidden;
    Set_Topmost(&hidden, true);
    QVERIFY(hidden.isVisible());
}

void TestWindowHelpers::taskbarButton()
{
    QMainWindow main;
    main.setGeometry(60, 70, 400, 300);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    const QRect before = main.geometry();

    Set_Taskbar_Button(&main, false);
    QCOMPARE(main.windowType(), Qt::Tool);
    QVERIFY(main.isVisible());
    QCOMPARE(main.geometry(), before);

    Set_Taskbar_Button(&main, true);
    QCOMPARE(main.windowType(), Qt::Window);
    QVERIFY(main.isVisible());
    QCOMPARE(main.geometry(), before);

    main.hide();
    Set_Taskbar_Button(&main, false);
    QVERIFY(!main.isVisible());
}

QTEST_MAIN(TestWindowHelpers)
#include "tst_windowhelpers.moc"
