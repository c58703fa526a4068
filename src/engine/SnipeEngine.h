#pragma once
#include "engine/SnipeActions.h"

#include <QString>

#include <memory>

class BidPlacement;
class BidStandingUpdate;
class BidValidation;
class ClockSync;
class Browser;
class FinalResults;
class HttpExchange;
class ItemAdder;
class ItemList;
class ItemNumberBox;
class ItemPageFetcher;
class ItemRefresh;
class MailQueues;
class Questions;
class RemainingTime;
class Scheduler;
class SignIn;
class TimeZoneWatch;
struct AppState;

// The bidding engine put together: the snipe scheduler and everything it hands work to (validation,
// placement, final results, refresh, adding, clock setting, saves, sounds, the dial before a bid).
// It is the scheduler's SnipeActions.
//
// Built over the program's state, item list and site exchange and the parts the program owns beside
// it (Parts), which it uses and never copies. The scheduler is not started here. It never touches the
// grid: what the window shows of its work comes through the list's and the parts' signals.
class SnipeEngine : public SnipeActions
{
public:
    // Parts owned by the program, and what the engine needs of the main window.
    struct Parts
    {
        RemainingTime &remaining;
        SignIn &signIn;
        ClockSync &clockSync;
        ItemPageFetcher &pages;
        ItemAdder &adder;
        MailQueues &queues;
        ItemNumberBox &numberBox; // the number an add request takes; a refresh of one item
        Browser &browser;         // the home page for DSL or cable
        Questions &questions;     // the time-zone notice; the window hidden while a macro plays
    };

    SnipeEngine(AppState &state, ItemList &items, HttpExchange &http, const Parts &parts);
    ~SnipeEngine() override;
    SnipeEngine(const SnipeEngine &) = delete;
    SnipeEngine &operator=(const SnipeEngine &) = delete;

    Scheduler &scheduler() { return *m_scheduler; }
    BidValidation &validation() { return *m_validation; }
    BidPlacement &placement() { return *m_placement; }
    FinalResults &results() { return *m_results; }
    ItemRefresh &refresh() { return *m_refresh; }
    BidStandingUpdate &standing() { return *m_standing; }
    TimeZoneWatch &timeZoneWatch() { return *m_tzWatch; }
    AutoDial &autoDial() { return *m_autoDial; }
    MailQueues &queues() { return m_queues; }
    RemainingTime &remaining() { return m_remaining; }
    ClockSync &clockSync() { return m_clockSync; }
    SignIn &signIn() { return m_signIn; }
    ItemPageFetcher &pages() { return m_pages; }
    ItemAdder &adder() { return m_adder; }

    // ---- SnipeActions ----
    QCoro::Task<> Validate_Bid(QString itemNumber, QString member) override;
    QCoro::Task<> Place_Bid(QString itemNumber, QString member) override;
    bool validatedInThisRun(const QString &itemNumber, const QString &member, const QString &BidKey) const override;
    void preparePlacement(const QString &itemNumber, const QString &member) override;
    bool armPlacement(const QString &itemNumber, const QString &member, qint64 dueMs) override;
    bool placementArmed(const QString &itemNumber, const QString &member) const override;
    void firePlacement(const QString &itemNumber, const QString &member) override;
    bool disarmPlacement(const QString &itemNumber, const QString &member) override;
    void disarmStale() override;
    QCoro::Task<> SetSysClock() override;
    void SoundEffects(const QString &soundName, int loops) override;
    void Save_Auction_Items(bool BackUp) override;

    QCoro::Task<> Add_Auction_Item() override;
    QCoro::Task<> UpdateBid(QString itemNumber, QString member) override;
    QCoro::Task<> UpdateItems() override;

    QCoro::Task<bool> InternetAutodial() override;
    void showPhone(AutoDial::Phone image) override;
    void startSyncAutoDial() override;
    void startHangupTimer() override;
    void openHomePage(const QString &url) override;
    int ConnectMacroEvents() override;
    void PlayMacro() override;

private:
    AppState &m_state;
    ItemList &m_items;

    RemainingTime &m_remaining;
    SignIn &m_signIn;
    ClockSync &m_clockSync;
    ItemPageFetcher &m_pages;
    ItemAdder &m_adder;
    MailQueues &m_queues;
    ItemNumberBox &m_numberBox;

    std::unique_ptr<BidValidation> m_validation;
    std::unique_ptr<BidPlacement> m_placement;
    std::unique_ptr<BidStandingUpdate> m_standing;
    std::unique_ptr<FinalResults> m_results;
    std::unique_ptr<ItemRefresh> m_refresh;
    std::unique_ptr<TimeZoneWatch> m_tzWatch;
    std::unique_ptr<AutoDial> m_autoDial;
    std::unique_ptr<Scheduler> m_scheduler;
};
