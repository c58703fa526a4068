#include "common/ui/FocusReturn.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

// Controls and windows disabled for a moment give the keyboard focus back when enabled again.
class TestFocusReturn : public QObject
{
    Q_OBJECT
private slots:
    void focusComesBack_data();
    void focusComesBack();
    void overlappingDisables_data();
    void overlappingDisables();
};

namespace {

// A window with a box and two buttons, and a window it owns with a box of its own.
struct Windows
{
    std::unique_ptr<QWidget> main = std::make_unique<QWidget>();
    QLineEdit *box = new QLineEdit(main.get());
    QPushButton *first = new QPushButton(QStringLiteral("First"), main.get());
    QPushButton *second = new QPushButton(QStringLiteral("Second"), main.get());
    QDialog *owned = new QDialog(main.get());
    QLineEdit *ownedBox = new QLineEdit(owned);
    QPushButton *update = new QPushButton(QStringLiteral("Update"), owned);
    QPushButton *cancel = new QPushButton(QStringLiteral("Cancel"), owned);

    Windows()
    {
        auto *column = new QVBoxLayout(main.get());
        for (QWidget *w : {static_cast<QWidget *>(box), static_cast<QWidget *>(first), static_cast<QWidget *>(second)})
            column->addWidget(w);
        main->setObjectName(QStringLiteral("main"));
        box->setObjectName(QStringLiteral("box"));
        first->setObjectName(QStringLiteral("first"));
        second->setObjectName(QStringLiteral("second"));
        ownedBox->setObjectName(QStringLiteral("ownedBox"));
        update->setObjectName(QStringLiteral("update"));
        cancel->setObjectName(QStringLiteral("cancel"));
        auto *ownedColumn = new QVBoxLayout(owned);
        for (QWidget *w : {static_cast<QWidget *>(ownedBox), static_cast<QWidget *>(update), static_cast<QWidget *>(cancel)})
            ownedColumn->addWidget(w);
    }
    QWidget *named(const QString &name) const
    {
        return name == main->objectName() ? main.get() : main->findChild<QWidget *>(name);
    }
    static QString nameOf(const QWidget *w) { return w ? w->objectName() : QStringLiteral("(none)"); }
};

} // namespace

void TestFocusReturn::focusComesBack_data()
{
    QTest::addColumn<QStringList>("disabled");  // the widgets disabled and enabled, the first first
    QTest::addColumn<QString>("meanwhile");     // "": nothing; "user": the user puts the focus on "box";
                                                // "gone": the control that had it is deleted; "again":
                                                // disabled a second time
    QTest::addColumn<QString>("focusAfter");    // the main window's control with the focus at the end
    QTest::addColumn<QString>("ownedAfter");    // the owned window's

    const QStringList window{QStringLiteral("main")};
    const QStringList button{QStringLiteral("first")};
    const QStringList buttons{QStringLiteral("first"), QStringLiteral("second")};
    // The focus is on "first" in the main window and on "ownedBox" in the window it owns.
    QTest::newRow("a button: handed on, then back") << button << "" << "first" << "ownedBox";
    QTest::newRow("two buttons together") << buttons << "" << "first" << "ownedBox";
    QTest::newRow("the whole window, and the window it owns with it") << window << "" << "first" << "ownedBox";
    QTest::newRow("the window disabled twice, enabled once") << window << "again" << "first" << "ownedBox";
    QTest::newRow("a button, the focus put elsewhere meanwhile") << button << "user" << "box" << "ownedBox";
    QTest::newRow("the window, the focused control gone meanwhile") << window << "gone" << "(none)" << "ownedBox";
}

void TestFocusReturn::focusComesBack()
{
    QFETCH(QStringList, disabled);
    QFETCH(QString, meanwhile);
    QFETCH(QString, focusAfter);
    QFETCH(QString, ownedAfter);

    Windows w;
    w.main->show();
    w.owned->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.main.get()));
    QVERIFY(QTest::qWaitForWindowExposed(w.owned));
    w.first->setFocus();
    w.ownedBox->setFocus();
    QCOMPARE(w.main->focusWidget(), w.first);
    QCOMPARE(w.owned->focusWidget(), w.ownedBox);

    QWidget *const list[] = {w.named(disabled.value(0)), disabled.size() > 1 ? w.named(disabled.value(1)) : nullptr};
    const auto set = [&](bool on) {
        if (list[1])
            setEnabledKeepingFocus({list[0], list[1]}, on);
        else
            setEnabledKeepingFocus(list[0], on);
    };
    set(false);
    // Qt has taken the focus off the disabled controls.
    QVERIFY(!w.first->isEnabled());
    QVERIFY(w.main->focusWidget() != w.first);
    if (meanwhile == QLatin1String("again"))
        set(false);
    if (meanwhile == QLatin1String("user"))
        w.box->setFocus(Qt::TabFocusReason);
    if (meanwhile == QLatin1String("gone"))
        delete w.first;
    set(true);

    QVERIFY(w.main->isEnabled());
    QVERIFY(w.owned->isEnabled());
    QCOMPARE(Windows::nameOf(w.main->focusWidget()), focusAfter);
    QCOMPARE(Windows::nameOf(w.owned->focusWidget()), ownedAfter);
}

void TestFocusReturn::overlappingDisables_data()
{
    QTest::addColumn<QString>("focused"); // the control with the focus at the start (the main window's
                                          // "first" or the owned window's "update")
    QTest::addColumn<QString>("inner");   // a short disable of that control alone, as its work runs
    QTest::addColumn<QString>("outer");   // a disable of a window that holds it
    QTest::addColumn<QStringList>("steps"); // "inner-", "outer-" disable; "inner+", "outer+" enable;
                                            // "user": the user puts the focus on the window's box
    QTest::addColumn<QString>("between"); // the window's focus after the next to last step ("" unchecked)
    QTest::addColumn<QString>("focusAfter");

    const QString update = QStringLiteral("update"), first = QStringLiteral("first"), main = QStringLiteral("main");
    const auto steps = [](const char *s) { return QString::fromLatin1(s).split(QLatin1Char(' ')); };
    // The update window's Update, failing while its owner is held for a moment: the focus goes back to
    // Update, not to Cancel, where Return would close the window.
    QTest::newRow("owned: button, window, button back, window back")
        << update << update << main << steps("inner- outer- inner+ outer+") << "" << update;
    QTest::newRow("owned: button, window, window back, button back")
        << update << update << main << steps("inner- outer- outer+ inner+") << "cancel" << update;
    QTest::newRow("owned: window, button, button back, window back")
        << update << update << main << steps("outer- inner- inner+ outer+") << "" << update;
    QTest::newRow("owned: window, button, window back, button back")
        << update << update << main << steps("outer- inner- outer+ inner+") << "cancel" << update;
    // The same within one window.
    QTest::newRow("one window: button, window, button back, window back")
        << first << first << main << steps("inner- outer- inner+ outer+") << "" << first;
    QTest::newRow("one window: button, window, window back, button back")
        << first << first << main << steps("inner- outer- outer+ inner+") << "second" << first;
    QTest::newRow("one window: window, button, window back, button back")
        << first << first << main << steps("outer- inner- outer+ inner+") << "second" << first;
    // The user's choice made meanwhile stands.
    QTest::newRow("owned: the focus put elsewhere between the two ends")
        << update << update << main << steps("inner- outer- outer+ user inner+") << "ownedBox" << "ownedBox";
}

// Two disables that overlap, as a button's own while its work runs and its window's owner's for a
// moment, end in either order: the focus goes back to the control that had it before either.
void TestFocusReturn::overlappingDisables()
{
    QFETCH(QString, focused);
    QFETCH(QString, inner);
    QFETCH(QString, outer);
    QFETCH(QStringList, steps);
    QFETCH(QString, between);
    QFETCH(QString, focusAfter);

    Windows w;
    w.main->show();
    w.owned->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.main.get()));
    QVERIFY(QTest::qWaitForWindowExposed(w.owned));
    QWidget *const start = w.named(focused);
    QWidget *const window = start->window();
    start->setFocus();
    QCOMPARE(window->focusWidget(), start);

    for (int i = 0; i < steps.size(); ++i) {
        const QString &step = steps[i];
        if (step == QLatin1String("user"))
            (window == w.owned ? static_cast<QWidget *>(w.ownedBox) : w.box)->setFocus(Qt::TabFocusReason);
        else
            setEnabledKeepingFocus(w.named(step.startsWith(QLatin1String("inner")) ? inner : outer),
                                   step.endsWith(QLatin1Char('+')));
        if (i == steps.size() - 2 && !between.isEmpty())
            QCOMPARE(Windows::nameOf(window->focusWidget()), between);
    }

    QVERIFY(start->isEnabled());
    QCOMPARE(Windows::nameOf(window->focusWidget()), focusAfter);
}

QTEST_MAIN(TestFocusReturn)
#include "tst_focusreturn.moc"
