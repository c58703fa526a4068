#include "shell/ClipboardIntake.h"

#include "common/AppState.h"
#include "common/ItemNumber.h"
#include "common/WindowPort.h"
#include "core/AddItem.h"
#include "shell/ShellState.h"

#include <QPointer>

#include <utility>

namespace {
// Prefix and mode.
constexpr int HeadLength = 10;
// A copied text this long or longer is not an item number the user meant.
constexpr int MaxCopiedLength = 30;
// Shorter digit runs are prices, dates and the like, not item numbers.
constexpr int MinNumberDigits = 9;

// The item number a hand-over names, as its add takes it ("" when it names none).
QString handedOverItem(const QString &text)
{
    if (text.startsWith(ClipboardIntake::NumberPrefix))
        return text.mid(HeadLength).trimmed();
    const QString named = ItemAdder::handedOverNumber(text);
    return named.isEmpty() ? ItemAdder::titleNumber(text) : named;
}
} // namespace

ClipboardIntake::ClipboardIntake(AppState &state, ShellState &shell, ItemNumberBox &numberBox, ItemAdder &adder,
                                 QObject *parent)
    : QObject(parent), m_state(state), m_shell(shell), m_numberBox(numberBox), m_adder(adder)
{
}

QString ClipboardIntake::firstDigitRun(const QString &text)
{
    QString run;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            run.append(c);
        else if (!run.isEmpty())
            break;
    }
    return run;
}

bool ClipboardIntake::namesNoItemNumber(const QString &text)
{
    return text.startsWith(NumberPrefix) && !isItemNumber(text.mid(HeadLength).trimmed());
}

void ClipboardIntake::open()
{
    if (m_open)
        return;
    m_open = true;
    const QList<HandOver> held = std::exchange(m_held, {});
    for (const HandOver &handOver : held)
        takeHandOver(handOver);
}

void ClipboardIntake::close()
{
    m_closed = true;
}

void ClipboardIntake::releaseHeldAndClose()
{
    open();
    close();
}

QStringList ClipboardIntake::handOversUnderWay() const
{
    QStringList numbers;
    if (m_addingPages)
        numbers.append(m_pageAdding);
    for (const QList<HandOver> *waiting : {&m_pages, &m_held})
        for (const HandOver &handOver : *waiting)
            numbers.append(handedOverItem(handOver.text));
    return numbers;
}

ClipboardIntake::Outcome ClipboardIntake::take(const QString &text, const QString &address)
{
    if (text.isEmpty() || m_closed)
        return Outcome::Left;

    if (text.startsWith(NumberPrefix) || text.startsWith(PagePrefix)) {
        if (m_open)
            takeHandOver({text, address});
        else
            m_held.append({text, address});
        return Outcome::Taken;
    }

    if (!m_open || !m_shell.AutoAddOn)
        return Outcome::Left;
    if (text.size() >= MaxCopiedLength)
        return Outcome::Left;
    const QString digits = firstDigitRun(text);
    if (digits.size() < MinNumberDigits)
        return Outcome::Left;
    if (m_state.Downloading)
        return Outcome::Later;
    m_numberBox.setItemNumBox(digits);
    requestAdd(digits);
    return Outcome::Taken;
}

void ClipboardIntake::takeHandOver(const HandOver &handOver)
{
    const QString &text = handOver.text;
    const bool started = text.mid(8, 2) == StartedMode;
    if (text.startsWith(NumberPrefix)) {
        // A text cut short names no number: the box keeps what it had.
        QString number;
        if (text.size() >= HeadLength) {
            number = text.mid(HeadLength);
            m_numberBox.setItemNumBox(number);
        }
        if (started)
            emit minimiseRequested();
        requestAdd(number);
        return;
    }
    if (started)
        emit minimiseRequested();
    // The page carries the item: added now, even while a snipe is imminent (no download needed), after
    // any page still being added.
    m_pages.append(handOver);
    if (!m_addingPages)
        QCoro::connect(addPages(), this, [] {});
}

QCoro::Task<> ClipboardIntake::addPages()
{
    // The intake may be gone when an add ends (the program closing): then nothing more is added.
    const QPointer<ClipboardIntake> self(this);
    m_addingPages = true;
    while (!m_pages.isEmpty()) {
        const HandOver page = m_pages.takeFirst();
        m_pageAdding = handedOverItem(page.text);
        co_await m_adder.Add_Auction_Item_Direct(page.text, page.address);
        if (!self)
            co_return;
    }
    m_addingPages = false;
    m_pageAdding.clear();
}

void ClipboardIntake::requestAdd(const QString &number)
{
    m_state.playEventSound(QStringLiteral("AddItem"));
    if (m_state.BidImminent) {
        // An add now would hold up the snipe: the sound says it waits. The scheduler starts no add while
        // a snipe is imminent, so the number waits its turn in the queue and is added once none is; each
        // one handed over meanwhile keeps its own place. A text cut short names nothing to keep.
        m_state.playEventSound(QStringLiteral("Alert"));
        if (number.isEmpty())
            return;
    }
    // Each number waits for its own add: one handed over before the last is added is not lost.
    if (!number.isEmpty())
        m_state.AddQueue.append(number);
    m_state.AddRequested = true;
}
