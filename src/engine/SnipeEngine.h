#pragma once
#include "engine/SnipeActions.h"

#include <QString>

#include <memory>

class AutoDial;
class BidPlacement;
class BidStandingUpdate;
class BidValidation;
class ClockSync;
class FinalResults;
class HttpExchange;
class ItemAdder;
class ItemGridData;
class ItemList;
class ItemPageFetcher;
class ItemRefresh;
class MailQueues;
class RemainingTime;
class Scheduler;
class SignIn;
class TimeZoneWatch;
struct AppState;

// The bidding engine put together: the snipe scheduler and everything it hands work to (validation,
// placement, final results, refresh, adding, clock setting, saves, sounds, the dial before a bid).
// It is the scheduler's SnipeActions.
//
// Built over the program's state, item list and site exchange; any of the shared parts the program
// already owns (Shared) is used instead of one of its own. The scheduler is not started here.
class SnipeEngine : public SnipeActions
{
public:
    // Parts owned elsewhere; each one left null is made here.
    struct Shared
    {
        RemainingTime *remaining = nullptr;
        SignIn *signIn = nullptr;
        ClockSync *clockSync = nullptr;
        ItemPageFetcher *pages = nullptr;
        ItemAdder *adder = nullptr;
        MailQueues *queues = nullptr;
    };

    // What the main window gives the engine besides the window port.
    class Host
    {
    public:
        virtual ~Host() = default;
        // The text of the item-number box: the number an add request takes.
        virtual QString itemNumBox() const { return {}; }
    };

    SnipeEngine(AppState &state, ItemList &items, HttpExchange &http);
    SnipeEngine(AppState &state, ItemList &items, HttpExchange &http, const Shared &shared);
    ~SnipeEngine() override;
    SnipeEngine(const SnipeEngine &) = delete;
    SnipeEngine &operator=(const SnipeEngine &) = delete;

    void setHost(Host *host) { m_host = host; }
    // The grid the results, the refresh and the bid standing draw into (none: nothing is drawn).
    void setGrid(ItemGridData *grid);

    Scheduler &scheduler() { return *m_scheduler; }
    BidValidation &validation() { return *m_validation; }
    BidPlacement &placement() { return *m_placement; }
    FinalResults &results() { return *m_results; }
    ItemRefresh &refresh() { return *m_refresh; }
    BidStandingUpdate &standing() { return *m_standing; }
    TimeZoneWatch &timeZoneWatch() { return *m_tzWatch; }
    AutoDial &autoDial() { return *m_autoDial; }
    MailQueues &queues() { return *m_queues; }
    RemainingTime &remaining() { return *m_remaining; }
    ClockSync &clockSync() { return *m_clockSync; }
    SignIn &signIn() { return *m_signIn; }
    ItemPageFetcher &pages() { return *m_pages; }
    ItemAdder &adder() { return *m_adder; }

    // ---- SnipeActions ----
    void Validate_Bid(const QString &itemNumber, const QString &member) override;
    void Place_Bid(const QString &itemNumber, const QString &member) override;
    void SetSysClock() override;
    void SoundEffects(const QString &soundName, int loops) override;
    void Save_Auction_Items(bool BackUp) override;

    void Add_Auction_Item() override;
    void UpdateBid(const QString &itemNumber, const QString &member) override;
    void UpdateItems() override;

    bool InternetAutodial() override;
    void showPhone(int image) override;
    void startSyncAutoDial() override;
    void startHangupTimer() override;
    void openHomePage(const QString &url) override;
    int ConnectMacroEvents() override;
    void PlayMacro() override;

private:
    AppState &m_state;
    ItemList &m_items;
    Host *m_host = nullptr;

    // Made here when not shared.
    std::unique_ptr<RemainingTime> m_ownRemaining;
    std::unique_ptr<SignIn> m_ownSignIn;
    std::unique_ptr<ClockSync> m_ownClockSync;
    std::unique_ptr<ItemPageFetcher> m_ownPages;
    std::unique_ptr<ItemAdder> m_ownAdder;
    std::unique_ptr<MailQueues> m_ownQueues;

    RemainingTime *m_remaining;
    SignIn *m_signIn;
    ClockSync *m_clockSync;
    ItemPageFetcher *m_pages;
    ItemAdder *m_adder;
    MailQueues *m_queues;

    std::unique_ptr<BidValidation> m_validation;
    std::unique_ptr<BidPlacement> m_placement;
    std::unique_ptr<BidStandingUpdate> m_standing;
    std::unique_ptr<FinalResults> m_results;
    std::unique_ptr<ItemRefresh> m_refresh;
    std::unique_ptr<TimeZoneWatch> m_tzWatch;
    std::unique_ptr<AutoDial> m_autoDial;
    std::unique_ptr<Scheduler> m_scheduler;
};
