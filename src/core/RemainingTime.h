#pragma once
#include <QHash>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <QtGlobal>

#include <optional>
#include <vector>

#include "common/AppState.h"
#include "core/ItemList.h"

// How long items still run, from their end-time texts and the program clock. Each text is read once
// and remembered (per list position, and by the text itself so a re-ordered list finds its values
// again); a changed text or a changed date picture is read anew. An end time that cannot be read is
// "unknown": no number is made up for it, and it is logged once per item and text. Texts are read in
// the system's time zone as it is when they are first seen; clear() after the zone has changed and
// the items have been re-timed.
class RemainingTime
{
public:
    RemainingTime(const AppState &state, const ItemList &items);

    // Whole seconds from now to the end of item Index: the second boundaries between the two
    // instants, positive before the end, 0 in its last part-second, negative after it.
    // nullopt when Index is no item or its end time cannot be read.
    std::optional<qint64> Get_Remaining_Secs(int Index);
    // The same for a record that need not be in the list.
    std::optional<qint64> Get_Remaining_Secs(const AuctionItem &item);

    // The end of item Index in seconds since the epoch; nullopt as above.
    std::optional<qint64> endSecs(int Index)
    {
        // The scan asks for every item four times a second: the unchanged text object is answered here.
        if (Index >= 1 && size_t(Index) < m_slots.size() && Index <= m_items.ItemCount()
            && m_state.ShortDateFmt.constData() == m_picture.constData()) {
            const Slot &slot = m_slots[size_t(Index)];
            const QString &text = m_items[Index].EndTime;
            // While the slot holds its copy the text object is shared, so any change to the item's
            // text gives it a buffer of its own: the same buffer means the same text.
            if (slot.filled && slot.text.constData() == text.constData())
                return slot.reading.ok ? std::optional<qint64>(slot.reading.end) : std::nullopt;
        }
        return endSecsSlow(Index);
    }
    std::optional<qint64> endSecs(const AuctionItem &item);

    // Forgets every remembered reading.
    void clear();

private:
    struct Reading
    {
        qint64 end = 0;
        bool ok = false;
    };
    struct Slot
    {
        QString text;
        Reading reading;
        bool filled = false;
    };

    std::optional<qint64> endSecsSlow(int Index);
    Reading lookup(const AuctionItem &item);
    Reading read(const AuctionItem &item);
    void checkPicture();

    const AppState &m_state;
    const ItemList &m_items;
    QString m_picture;
    QTimeZone m_zone;
    qint64 m_zoneCheckedAt = 0;
    std::vector<Slot> m_slots;
    QHash<QString, Reading> m_byText;
    QSet<QString> m_reported;
};
