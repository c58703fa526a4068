#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class ItemAdder;
class ItemNumberBox;
struct AppState;
struct ShellState;

// Items that reach the program from outside: the hand-over texts the browser extension leaves
// ("QLAUCNUM" + mode + item number, "QLAUCDOC" + mode + page title and text) and, while automatic
// adding is on, an item number the user copied anywhere. The same texts come from the clipboard (read
// when it changes) and from the single-instance socket (where the clipboard can't
// be read: X11 clipboards die with their writer, Wayland hides them from background programs).
//
// The mode "-M" says the extension has just started the program: the window is minimised. A number is
// put into the item-number box and queued for the scheduler's add; while a snipe is imminent the Alert
// sound says that it is not added now (the scheduler adds nothing then): it keeps its place in the
// queue and is added once no snipe is imminent. A page is added at once, or after the pages handed over
// before it. Hand-overs close together are each added (or refused with their own message), in the order
// they came.
class ClipboardIntake : public QObject
{
    Q_OBJECT
public:
    ClipboardIntake(AppState &state, ShellState &shell, ItemNumberBox &numberBox, ItemAdder &adder,
                    QObject *parent = nullptr);

    enum class Outcome {
        Left,  // not meant for the program (or not now): the clipboard keeps it
        Taken, // taken: the clipboard is emptied so that it is never taken twice
        Later, // a copied number while a download runs: the clipboard keeps it, taken once it has ended
    };
    // Before open(), hand-over texts are held (the extension may start the program and hand over at
    // once, while the list is still loading) and copied numbers are left on the clipboard.
    // address: the page's address a socket hand-over names ("" from the clipboard); a page's text is
    // read without a download only when it is one of the site's item pages.
    Outcome take(const QString &text, const QString &address = {});
    // The list is loaded and the window's tick runs: held hand-overs are taken now, in order.
    void open();
    // The run ends: from here nothing more is taken (the socket answers that it was not, the clipboard
    // keeps its text).
    void close();
    // The run's end begins while the main loop still runs: the hand-overs held until now (answered "OK")
    // go to their adds, in order, and nothing more is taken.
    void releaseHeldAndClose();
    // The item numbers of the hand-overs taken whose add has not yet begun or is under way: held since
    // the start, or pages waiting for their turn or being added ("" for a page that names none). The
    // numbers waiting for the scheduler's add are in AppState::AddQueue.
    QStringList handOversUnderWay() const;

    static inline const QString NumberPrefix = QStringLiteral("QLAUCNUM");
    static inline const QString PagePrefix = QStringLiteral("QLAUCDOC");
    static inline const QString StartedMode = QStringLiteral("-M");

    // A number hand-over (NumberPrefix, mode, number) whose number is none that could be added: nothing,
    // letters, more than 19 digits, control characters (blanks around the number are ignored, as the
    // add ignores them). False for every other text.
    static bool namesNoItemNumber(const QString &text);

    // The first run of decimal digits in a text (the scan stops at the first other character once the
    // run has begun); "" when there is none.
    static QString firstDigitRun(const QString &text);

signals:
    // The extension started the program for this hand-over: the window goes out of the way.
    void minimiseRequested();

private:
    struct HandOver
    {
        QString text;
        QString address;
    };

    void requestAdd(const QString &number);
    void takeHandOver(const HandOver &handOver);
    // Adds the waiting pages one after the other.
    QCoro::Task<> addPages();

    AppState &m_state;
    ShellState &m_shell;
    ItemNumberBox &m_numberBox;
    ItemAdder &m_adder;
    bool m_open = false;
    bool m_closed = false;
    QList<HandOver> m_held;
    QList<HandOver> m_pages;
    bool m_addingPages = false;
    // The page being added.
    QString m_pageAdding;
};
