#pragma once
#include "core/ListChangeGuard.h"

#include <QString>
#include <QVector>

#include <optional>

struct AppState;
struct ParseResults;
class BidStandingUpdate;
class HttpExchange;
class ItemGridData;
class ItemList;
class ItemPageFetcher;
class MailQueues;
class RemainingTime;
class SignIn;

// Reads item pages again and brings the records and their grid rows up to date: the refresh run over
// all items, the current category or the item in the item-number box, and the refresh of the rows
// selected in the grid. Both mark changes of end time, bid count and price in ChangeFlags, log and
// sound them, and show the bid standing; only the refresh run raises outbid notices.
//
// Items are taken by number and member when a run starts and found again after every wait, so a list
// that changes meanwhile (adds, deletes, a sort) never gets a write on the wrong record; an item that
// has gone is passed over. A cancel (CancelDownload) stops only the refresh: its page fetches belong to
// the Download group, and the item being read when the cancel comes keeps its record as it was.
class ItemRefresh
{
public:
    // What the refreshes need of the main window. The defaults do nothing.
    class Host
    {
    public:
        virtual ~Host() = default;
        // The text of the item-number box (scope 2).
        virtual QString itemNumBox() const { return {}; }
        // What a click on the grid's current cell does (shows the item's details).
        virtual void ItemGrid_Click() {}
        // The connection test after a failed fetch: true when the site's web host can be reached.
        // Without a test the connection counts as present.
        virtual bool GetConStatusAlt() { return true; }
        // Sets the program clock (before a run when Options\AutoUpdateSync is on).
        virtual void SetSysClock() {}
        // Sets the automatic-refresh countdown back to its full length (AutoUpdateMins x 60 seconds).
        virtual void resetUpdateCountdown() {}
        // While the bid set-up dialog is open: its "Minimum Bid: ..." and "High Bid: ..." labels.
        virtual void setBidFormLabels(const QString &minBid, const QString &highBid) { (void)minBid, (void)highBid; }
    };

    enum class Outcome {
        NotRun,    // refused, nothing to do, or a run was already going
        Completed, // every item of the run was gone through
        Cancelled, // stopped by the user's or the scheduler's cancel
        Stopped,   // stopped by a failure (no connection, adult sign-in, an unreadable page)
    };

    ItemRefresh(AppState &state, ItemList &items, RemainingTime &remaining, ItemPageFetcher &pages,
                HttpExchange &http, SignIn &signIn, BidStandingUpdate &standing, MailQueues &queues);
    void setGrid(ItemGridData *grid) { m_grid = grid; }
    void setHost(Host *host) { m_host = host ? host : &m_noHost; }

    // The refresh run. Its scope is Options\AutoUpdateOpt (0 all, 1 the current category
    // AppState::CurrentCategory, 2 the item in the item-number box), or all items for a run started by
    // hand (ManualUpdate) while Options\ManualOption is 0; scopeOverride replaces the setting's value.
    // Ends with UpdatingItems and CancelDownload cleared and the countdown reset.
    Outcome UpdateItems(std::optional<int> scopeOverride = std::nullopt);

    // Refreshes the items of the rows selected in the grid. Refused with the busy text while a
    // download or a refresh runs.
    Outcome Update_Selected_Item();

    // A refresh run is going (also while UpdatingItems was cleared under it).
    bool running() const { return m_running; }

    // Seconds as "0.00" with the user's decimal separator.
    static QString elapsedText(double secs, const QString &decimalSep);
    // The alert bits (AlarmBits) of an alarm word; 0 when it is no alarm.
    static int alarmAlerts(const QString &alarmWord);

private:
    enum class Step { Next, Stop, Cancel };

    Step refreshItem(const ItemKey &key, bool run);
    void applyReadings(int i, const ParseResults &r, bool run);
    void drawRow(int i, bool run);
    void restoreClick(int row);
    void alertSound();
    bool setting(const QString &section, const QString &key, bool def) const;
    qint64 number(const QString &section, const QString &key, qint64 def) const;
    bool dumpsOn() const;

    AppState &m_state;
    ItemList &m_items;
    RemainingTime &m_remaining;
    ItemPageFetcher &m_pages;
    HttpExchange &m_http;
    SignIn &m_signIn;
    BidStandingUpdate &m_standing;
    MailQueues &m_queues;
    ItemGridData *m_grid = nullptr;
    Host m_noHost;
    Host *m_host = &m_noHost;
    bool m_running = false;
    bool m_selectedRunning = false;
};
