/*
 * Turns an item's remaining seconds, read from RemainingTime through ItemList's 1-based indexes,
 * into the short time text, and into a key that changes exactly where that text would. format
 * splits the seconds with floor division into days, hours, minutes and seconds, and picks one of
 * four layouts by the largest non-zero unit. displayKey sorts the same seconds into matching
 * kinds, so a caller can rebuild a text only when its key moves. Both treat missing or
 * non-positive seconds as the closed case.
 */
#include "itemlist/RemainingTimeText.h"

#include "common/AppState.h"
#include "core/ItemList.h"
#include "core/RemainingTime.h"

namespace {
// Division that rounds toward minus infinity, so any negative count gives a negative day:
// floorDiv(-1, 86400) is -((1 + 86399) / 86400) = -1, where plain division would give 0. b must be
// positive.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// A number as the texts write it: one blank, then the digits.
void number(QString &out, qint64 x)
{
    out += QLatin1Char(' ');
    out += QString::number(x);
}
} // namespace

RemainingTimeText::RemainingTimeText(const AppState &state, const ItemList &items, RemainingTime &remaining)
    : m_state(state)
    , m_items(items)
    , m_remaining(remaining)
{
}

QString RemainingTimeText::Get_Remaining_Time(int Index) const
{
    // Indexes are 1-based; one outside the list shows the plain closed text whatever the item's
    // final flag.
    if (Index < 1 || Index > m_items.ItemCount())
        return Closed;
    return format(m_remaining.Get_Remaining_Secs(Index), m_items[Index].FinalFlag, m_state.DayWord);
}

std::optional<qint64> RemainingTimeText::secs(int Index) const
{
    if (Index < 1 || Index > m_items.ItemCount())
        return std::nullopt;
    return m_remaining.Get_Remaining_Secs(Index);
}

const QString &RemainingTimeText::dayWord() const
{
    return m_state.DayWord;
}

qint64 RemainingTimeText::displayKey(std::optional<qint64> secs, const QString &finalFlag)
{
    // The kind sits at bit 56 and above, the unit count below it, so keys of different kinds never
    // meet: 7260 s gives 2 * kind + 121, 121 being whole minutes.
    constexpr qint64 kind = qint64(1) << 56;
    const qint64 s = secs.value_or(0);
    if (s <= 0)
        return 5 * kind + (finalFlag == QLatin1String("1") ? 1 : 0);
    const qint64 d = s / 86400;
    if (d >= 1)
        return 1 * kind + (s / 3600); // days and hours
    if (s >= 3600)
        return 2 * kind + (s / 60); // hours and minutes
    if (s >= 180)
        return 3 * kind + (s / 60); // minutes
    return 4 * kind + s;            // minutes and seconds
}

QString RemainingTimeText::format(std::optional<qint64> secs, const QString &finalFlag, const QString &dayWord)
{
    const QString &closed = finalFlag == QLatin1String("1") ? FinalClosing : Closed;
    const qint64 s = secs.value_or(0);
    // Worked: 90061 s gives d 1, h 25 - 24 = 1, m 1501 - 1440 - 60 = 1, sec 1. With the day word
    // "Days" the text is " 1 Day  1 Hour", and the minutes and seconds are dropped.
    const qint64 d = floorDiv(s, 86400);
    if (d < 0)
        return closed;
    const qint64 h = floorDiv(s, 3600) - 24 * d;
    const qint64 m = floorDiv(s, 60) - 1440 * d - 60 * h;
    const qint64 sec = s - 86400 * d - 3600 * h - 60 * m;
    if (d == 0 && h == 0 && m == 0 && sec == 0)
        return closed;

    QString out;
    out.reserve(24);
    if (d >= 1) {
        number(out, d);
        out += QLatin1Char(' ');
        if (dayWord == QLatin1String("Days"))
            out += d >= 2 ? QLatin1String("Days ") : QLatin1String("Day ");
        else
            out += dayWord + QLatin1Char(' ');
        if (h == 1) {
            number(out, h);
            out += QLatin1String(" Hour");
        } else if (h >= 2) {
            number(out, h);
            out += QLatin1String(" Hours");
        }
        return out;
    }
    if (h >= 1) {
        number(out, h);
        out += h == 1 ? QLatin1String(" Hour") : QLatin1String(" Hours");
        if (m >= 1) {
            out += QLatin1Char(' ');
            number(out, m);
            out += m == 1 ? QLatin1String(" Min") : QLatin1String(" Mins");
        }
        return out;
    }
    // Below three minutes the seconds join in: 150 s gives " 2 Mins  30 Secs".
    if (m >= 3) {
        number(out, m);
        out += QLatin1String(" Mins");
        return out;
    }
    if (m >= 1) {
        number(out, m);
        out += m == 1 ? QLatin1String(" Min ") : QLatin1String(" Mins ");
    }
    number(out, sec);
    out += QLatin1String(" Secs");
    return out;
}
