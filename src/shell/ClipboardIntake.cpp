#include "shell/ClipboardIntake.h"

#include "common/AppState.h"
#include "common/WindowPort.h"
#include "core/AddItem.h"
#include "shell/ShellState.h"

#include <utility>

namespace {
// Prefix and mode.
constexpr int HeadLength = 10;
// A copied text this long or longer is not an item number the user meant.
constexpr int MaxCopiedLength = 30;
// Shorter digit runs are prices, dates and the like, not item numbers.
constexpr int MinNumberDigits = 9;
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

void ClipboardIntake::open()
{
    if (m_open)
        return;
    m_open = true;
    const QStringList held = std::exchange(m_held, {});
    for (const QString &text : held)
        takeHandOver(text);
}

ClipboardIntake::Outcome ClipboardIntake::take(const QString &text)
{
    if (text.isEmpty())
        return Outcome::Left;

    if (text.startsWith(NumberPrefix) || text.startsWith(PagePrefix)) {
        if (m_open)
            takeHandOver(text);
        else
            m_held.append(text);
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
    requestAdd();
    return Outcome::Taken;
}

void ClipboardIntake::takeHandOver(const QString &text)
{
    const bool started = text.mid(8, 2) == StartedMode;
    if (text.startsWith(NumberPrefix)) {
        // A text cut short names no number: the box keeps what it had.
        if (text.size() >= HeadLength)
            m_numberBox.setItemNumBox(text.mid(HeadLength));
        if (started)
            emit minimiseRequested();
        requestAdd();
        return;
    }
    if (started)
        emit minimiseRequested();
    // The page carries the item: added now, even while a snipe is imminent (no download needed).
    m_adder.Add_Auction_Item_Direct(text);
}

void ClipboardIntake::requestAdd()
{
    m_state.playEventSound(QStringLiteral("AddItem"));
    if (m_state.BidImminent) {
        // The add would hold up the snipe: the number waits in the box for the user.
        m_state.playEventSound(QStringLiteral("Alert"));
        return;
    }
    m_state.AddRequested = true;
}
