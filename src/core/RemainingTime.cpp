/*
 * Turns an item's end-time text into epoch seconds and subtracts the program clock's now. Readings
 * are remembered in two layers. One is a slot per 1-based list position that also holds the text
 * copy it was read from. The other is a hash keyed by the text, so a moved item or a repeated text
 * is not parsed twice. Both public paths call checkPicture first, because a changed date picture
 * empties both layers and the zone.
 */
#include "core/RemainingTime.h"

#include "common/Clock.h"
#include "core/EndTimeText.h"

#include <QDateTime>

namespace {
qint64 nowMs(const AppState &state)
{
    return state.nowMs();
}
} // namespace

RemainingTime::RemainingTime(const AppState &state, const ItemList &items)
    : m_state(state)
    , m_items(items)
{
}

void RemainingTime::clear()
{
    m_slots.clear();
    m_byText.clear();
    m_zone = QTimeZone();
}

void RemainingTime::checkPicture()
{
    // The same buffer means the same picture, which is the common case, and it is answered without
    // comparing characters.
    if (m_state.ShortDateFmt.constData() == m_picture.constData())
        return;
    if (m_state.ShortDateFmt != m_picture)
        clear();
    // Taking the state's copy even when the text is equal lets the buffer comparison above succeed
    // on the next call.
    m_picture = m_state.ShortDateFmt;
}

RemainingTime::Reading RemainingTime::read(const AuctionItem &item)
{
    const qint64 now = nowMs(m_state);
    // The zone is looked up again now and then, not for every text.
    if (!m_zone.isValid() || qAbs(now - m_zoneCheckedAt) >= 60000) {
        m_zone = QTimeZone::systemTimeZone();
        m_zoneCheckedAt = now;
    }
    // The current UTC year is given to the parser along with the picture and the zone.
    const int nearYear = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC).date().year();
    Reading r;
    if (const auto end = EndTimeText::toEpochSecs(item.EndTime, m_picture, nearYear, m_zone)) {
        r.end = *end;
        r.ok = true;
    }
    return r;
}

RemainingTime::Reading RemainingTime::lookup(const AuctionItem &item)
{
    Reading r;
    const auto found = m_byText.constFind(item.EndTime);
    if (found != m_byText.constEnd()) {
        r = *found;
    } else {
        r = read(item);
        // Texts of items that are gone would pile up; the list positions keep what is in use.
        if (m_byText.size() > 2 * qsizetype(m_slots.size()) + 1024)
            m_byText.clear();
        // The new reading is inserted after any clearing, so the text just read always stays; with
        // 100 slots the hash is emptied once it holds more than 1224 texts.
        m_byText.insert(item.EndTime, r);
    }
    // Failed readings are cached too, so an unreadable text is parsed once but still checked for
    // logging on every call.
    if (!r.ok) {
        // The 0x1F separator keeps item "12" with text "3x" apart from item "123" with text "x".
        // clear() leaves m_reported alone, so a clear never logs the same item and text again.
        const QString key = item.ItemNumber + QChar(0x1F) + item.EndTime;
        if (!m_reported.contains(key)) {
            m_reported.insert(key);
            m_state.log(QStringLiteral("Error! Unreadable End Time - Item ") + item.ItemNumber + QStringLiteral(" - ")
                        + item.EndTime);
        }
    }
    return r;
}

std::optional<qint64> RemainingTime::endSecsSlow(int Index)
{
    if (Index < 1 || Index > m_items.ItemCount())
        return std::nullopt;
    checkPicture();
    const AuctionItem &item = m_items[Index];
    // Slots are indexed by list position, so the vector is ItemCount()+1 long and slot 0 stays
    // unused; for 40 items, index 40 needs 41 slots.
    if (m_slots.size() <= size_t(Index))
        m_slots.resize(size_t(m_items.ItemCount()) + 1);
    Slot &slot = m_slots[size_t(Index)];
    const QString &text = item.EndTime;
    // The same text object as last time: nothing to read.
    if (slot.filled && slot.text.constData() == text.constData() && slot.text.size() == text.size())
        return slot.reading.ok ? std::optional<qint64>(slot.reading.end) : std::nullopt;
    // Equal text in a new buffer: taking the new copy keeps the old reading and lets the inline
    // buffer test in endSecs hit on the next scan.
    if (slot.filled && slot.text == text) {
        slot.text = text;
    } else {
        slot.reading = lookup(item);
        slot.text = text;
        slot.filled = true;
    }
    return slot.reading.ok ? std::optional<qint64>(slot.reading.end) : std::nullopt;
}

std::optional<qint64> RemainingTime::endSecs(const AuctionItem &item)
{
    checkPicture();
    const Reading r = lookup(item);
    return r.ok ? std::optional<qint64>(r.end) : std::nullopt;
}

std::optional<qint64> RemainingTime::Get_Remaining_Secs(int Index)
{
    const auto end = endSecs(Index);
    if (!end)
        return std::nullopt;
    // Now is cut to whole seconds before the subtraction: with now at 99 400 ms counted as second
    // 99, an end at 100 gives 1.
    return *end - Clock::floorDiv(nowMs(m_state), 1000);
}

std::optional<qint64> RemainingTime::Get_Remaining_Secs(const AuctionItem &item)
{
    const auto end = endSecs(item);
    if (!end)
        return std::nullopt;
    return *end - Clock::floorDiv(nowMs(m_state), 1000);
}
