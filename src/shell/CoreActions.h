#pragma once
#include "engine/SnipeActions.h"

#include <QSet>
#include <QString>

class AppCore;

// The work the scheduler hands out, done by the program's parts. A part that is not part of this
// build says so once per item in the operation log and leaves the item in a state the scheduler
// does not take up again.
class CoreActions : public SnipeActions
{
public:
    explicit CoreActions(AppCore &core);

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
    // Logs "<what> not available" once per what and item.
    void notAvailable(const QString &what, const QString &itemNumber = {});

    AppCore &m_core;
    QSet<QString> m_reported;
};
