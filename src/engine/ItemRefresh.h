#pragma once
#include "core/ListChangeGuard.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

struct AppState;
struct ParseResults;
class BidStandingUpdate;
class ClockSync;
class HttpExchange;
class ItemList;
class ItemNumberBox;
class ItemPageFetcher;
class MailQueues;
class RemainingTime;
class SignIn;

// Reads item pages again and brings the records up to date: the refresh run over all items, the
// current category or the item in the item-number box, and the refresh of the items selected in the
// grid. Both mark changes of end time, bid count and price in ChangeFlags, log and sound them; only
// the refresh run raises outbid notices.
//
// The grid follows by signals: each record read is announced (ItemList::itemChanged), and the
// refresh says when it starts, which item it is about to read, which it has read and when it ends, so
// the grid can put its cursor on the item's row and show the details of its restored row at the end.
//
// Items are taken by number and member when a run starts and found again after every wait, so a list
// that changes meanwhile (adds, deletes, a sort) never gets a write on the wrong record; an item that
// has gone is passed over. A cancel (CancelDownload) stops only the refresh: its page fetches belong to
// the Download group, and the item being read when the cancel comes keeps its record as it was.
class ItemRefresh : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        NotRun,    // refused, nothing to do, or a run was already going
        Completed, // every item of the run was gone through
        Cancelled, // stopped by the user's or the scheduler's cancel
        Stopped,   // stopped by a failure (no connection, adult sign-in, an unreadable page)
    };

    ItemRefresh(AppState &state, ItemList &items, RemainingTime &remaining, ItemPageFetcher &pages,
                HttpExchange &http, SignIn &signIn, BidStandingUpdate &standing, MailQueues &queues,
                ClockSync &clockSync, ItemNumberBox &numberBox, QObject *parent = nullptr);

    // The connection test after a failed fetch: true when the site's web host can be reached. It is a
    // wait of its own (up to seconds offline), so it runs as one. Without one the connection counts as
    // present.
    void setConnectionTest(std::function<QCoro::Task<bool>()> test) { m_connected = std::move(test); }

    // The refresh run. Its scope is Options\AutoUpdateOpt (0 all, 1 the current category
    // AppState::CurrentCategory, 2 the item in the item-number box), or all items for a run started by
    // hand (ManualUpdate) while Options\ManualOption is 0; scopeOverride replaces the setting's value.
    // Ends with UpdatingItems and CancelDownload cleared and the countdown reset.
    QCoro::Task<Outcome> UpdateItems(std::optional<int> scopeOverride = std::nullopt);

    // Refreshes the items selected in the grid (number and member, in row order). Refused with the
    // busy text while a download or a refresh runs.
    QCoro::Task<Outcome> Update_Selected_Item(QVector<ItemKey> selected);

    // A refresh run is going (also while UpdatingItems was cleared under it).
    bool running() const { return m_running; }

    // Seconds as "0.00" with the user's decimal separator.
    static QString elapsedText(double secs, const QString &decimalSep);
    // The alert bits (AlarmBits) of an alarm word; 0 when it is no alarm.
    static int alarmAlerts(const QString &alarmWord);

signals:
    // A refresh run has ended: the automatic-refresh countdown starts again at its full length.
    void runEnded();

    // A refresh starts (run: the refresh run, else the selected items' refresh): the grid keeps the
    // row whose details it shows again when the refresh ends.
    void refreshStarted(bool run);
    // The item is about to be read: its row becomes the grid's current one, selected to its last
    // column; for the refresh run that ends a row flash and a sound sequence, as a pick of the row does.
    void itemReading(const QString &itemNumber, const QString &member, bool run);
    // The item's row has been drawn again from its record (ItemList::itemChanged). While end times
    // are shown the refresh's row shows the end time even for an ended item; the selected items'
    // refresh makes the row's title cell current.
    void itemRead(const QString &itemNumber, const QString &member, bool run);
    // The refresh has ended: the grid's restore row is the one kept at the start, and with showAgain
    // (a refresh run that did not stop on a failure, and every selected items' refresh) the grid shows
    // that row's details again, without its comment.
    void refreshEnded(bool run, bool showAgain);

    // A refresh of selected items while the bid set-up dialog is open: its "Minimum Bid: ..." and
    // "High Bid: ..." labels.
    void bidFormLabels(const QString &minBid, const QString &highBid);

private:
    enum class Step { Next, Stop, Cancel };

    QCoro::Task<Step> refreshItem(ItemKey key, bool run);
    void applyReadings(int i, const ParseResults &r, bool run);
    void drawRow(int i, bool run);
    void alertSound();
    bool dumpsOn() const;

    AppState &m_state;
    ItemList &m_items;
    RemainingTime &m_remaining;
    ItemPageFetcher &m_pages;
    HttpExchange &m_http;
    SignIn &m_signIn;
    BidStandingUpdate &m_standing;
    MailQueues &m_queues;
    ClockSync &m_clockSync;
    ItemNumberBox &m_numberBox;
    std::function<QCoro::Task<bool>()> m_connected;
    bool m_running = false;
    bool m_selectedRunning = false;
};
