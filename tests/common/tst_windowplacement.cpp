// Where windows stand: with their frame (title bar and borders) inside a screen's available area.
#include "common/WindowPlacement.h"

#include <QTest>

#include <algorithm>

using namespace WindowPlacement;

Q_DECLARE_METATYPE(QList<QRect>)

class TestWindowPlacement : public QObject
{
    Q_OBJECT
private slots:
    void frameInsideAScreen_data();
    void frameInsideAScreen();
    void centred();
};

void TestWindowPlacement::frameInsideAScreen_data()
{
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("client");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("placed");

    // A 1280x800 screen with a 32-pixel panel at the top; a window manager's frame of a 28-pixel title
    // bar and 4-pixel borders.
    const QList<QRect> one{QRect(0, 32, 1280, 768)};
    const QMargins wm(4, 28, 4, 4);
    QTest::newRow("inside: kept") << one << QRect(100, 100, 600, 400) << wm << QRect(100, 100, 600, 400);
    // The window's own area at the top of the work area puts the title bar above it.
    QTest::newRow("title bar above the work area")
        << one << QRect(0, 32, 1280, 768) << wm << QRect(4, 60, 1272, 736);
    QTest::newRow("own area at the top") << one << QRect(200, 32, 600, 400) << wm << QRect(200, 60, 600, 400);
    // The main window restored at twice the scale: 640x400 of room, a window 667 wide at x = -61.
    const QList<QRect> scaled{QRect(0, 0, 640, 400)};
    QTest::newRow("wider than the screen")
        << scaled << QRect(-61, 30, 667, 340) << wm << QRect(4, 30, 632, 340);
    QTest::newRow("taller than the screen")
        << scaled << QRect(10, 10, 300, 500) << wm << QRect(10, 28, 300, 368);
    // A place stored on a screen that is gone: onto the nearest one.
    const QList<QRect> two{QRect(0, 0, 1280, 800), QRect(1280, 0, 1024, 768)};
    QTest::newRow("past the right screen")
        << two << QRect(3000, 100, 400, 300) << wm << QRect(1900, 100, 400, 300);
    QTest::newRow("far above") << two << QRect(100, -2000, 400, 300) << wm << QRect(100, 28, 400, 300);
    // A window mostly on the second screen stays there, its frame pulled in from the edge.
    QTest::newRow("second screen") << two << QRect(1300, 500, 400, 300) << wm << QRect(1300, 464, 400, 300);
    QTest::newRow("no frame yet") << one << QRect(-50, 0, 300, 200) << QMargins() << QRect(0, 32, 300, 200);
    QTest::newRow("no screen") << QList<QRect>{} << QRect(-50, 0, 300, 200) << wm << QRect(-50, 0, 300, 200);
}

void TestWindowPlacement::frameInsideAScreen()
{
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, client);
    QFETCH(QMargins, frame);
    QFETCH(QRect, placed);
    const QRect got = fitClient(client, frame, screens);
    QCOMPARE(got, placed);
    if (screens.isEmpty())
        return;
    const QRect outer = got.marginsAdded(frame);
    QVERIFY(std::any_of(screens.begin(), screens.end(), [&](const QRect &s) { return s.contains(outer); }));
}

void TestWindowPlacement::centred()
{
    const QRect area(0, 32, 1280, 768);
    QCOMPARE(centredFrame(QSize(853, 512), area), QRect(213, 160, 853, 512));
    // Larger than the area: the whole area.
    QCOMPARE(centredFrame(QSize(2000, 300), area), QRect(0, 266, 1280, 300));
}

QTEST_APPLESS_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
