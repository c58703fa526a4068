#pragma once
#include <QString>
#include <QtGlobal>

#include <optional>

struct AppState;
class ItemList;
class RemainingTime;

// The short text of how long an item still runs, as the grid's time column, the bid dialog and the
// refreshes show it: days and hours, hours and minutes, minutes (and seconds in the last three), or
// "Closed" / "Final Closing" once the end has passed.
class RemainingTimeText
{
public:
    static inline const QString Closed = QStringLiteral("Closed");
    static inline const QString FinalClosing = QStringLiteral("Final Closing");

    RemainingTimeText(const AppState &state, const ItemList &items, RemainingTime &remaining);

    // The text for item Index. An end time that cannot be read shows the closed text.
    QString Get_Remaining_Time(int Index) const;
    // The seconds the text of item Index is made from (nullopt: no item, or an unreadable end time).
    std::optional<qint64> secs(int Index) const;
    const QString &dayWord() const;

    // The text for s seconds left (nullopt: unknown, shown closed). finalFlag is the item's FinalFlag,
    // dayWord the site's word for days.
    static QString format(std::optional<qint64> s, const QString &finalFlag, const QString &dayWord);
    // A number that is the same for two seconds values exactly when their texts are the same (for the
    // same final flag and day word), so a caller can keep a text until its key changes.
    static qint64 displayKey(std::optional<qint64> s, const QString &finalFlag);
    // True for the two closed texts.
    static bool isClosedText(const QString &text) { return text == Closed || text == FinalClosing; }

private:
    const AppState &m_state;
    const ItemList &m_items;
    RemainingTime &m_remaining;
};
