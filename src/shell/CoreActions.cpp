/*
 * Answers each scheduler call by forwarding it to the matching AppCore part. Calls with no part in
 * this build log through notAvailable and clear the state flags that mark that work as under way.
 */
#include "shell/CoreActions.h"

#include "common/AppState.h"
#include "core/AddItem.h"
#include "core/ItemList.h"
#include "engine/BidPlacement.h"
#include "engine/BidValidation.h"
#include "engine/ClockSync.h"
#include "shell/AppCore.h"
#include "shell/AutoUpdate.h"
#include "shell/ShellHooks.h"
#include "shell/Sounds.h"

CoreActions::CoreActions(AppCore &core) : m_core(core) {}

void CoreActions::notAvailable(const QString &what, const QString &itemNumber)
{
    // The newline joins the two into one key: "Auto Dial" alone and "Final Results\n123" are
    // separate. Each pair is logged at most once while this object lives, because m_reported is
    // never emptied.
    const QString key = what + QLatin1Char('\n') + itemNumber;
    if (m_reported.contains(key))
        return;
    m_reported.insert(key);
    m_core.state().log(itemNumber.isEmpty() ? what + QStringLiteral(" not available")
                                            : what + QStringLiteral(" not available - ") + itemNumber);
}

void CoreActions::Validate_Bid(const QString &itemNumber, const QString &member)
{
    m_core.validation().Validate_Bid(itemNumber, member);
}

void CoreActions::Place_Bid(const QString &itemNumber, const QString &member)
{
    m_core.placement().Place_Bid(itemNumber, member);
}

void CoreActions::SetSysClock()
{
    m_core.clockSync().SetSysClock();
}

void CoreActions::SoundEffects(const QString &soundName, int loops)
{
    m_core.sounds().SoundEffects(soundName, loops);
}

void CoreActions::Save_Auction_Items(bool BackUp)
{
    m_core.items().Save_Auction_Items(BackUp);
}

void CoreActions::Add_Auction_Item()
{
    // Without shell hooks there is no number box to read, so the add is given an empty number.
    const QString number = m_core.shellHooks() ? m_core.shellHooks()->itemNumBoxText() : QString();
    m_core.adder().Add_Auction_Item(number);
}

void CoreActions::UpdateBid(const QString &itemNumber, const QString &member)
{
    (void)member;
    notAvailable(QStringLiteral("Final Results"), itemNumber);
    // No download runs, so the flag is cleared here.
    m_core.state().Downloading = false;
}

void CoreActions::UpdateItems()
{
    notAvailable(QStringLiteral("Item Refresh"));
    AppState &s = m_core.state();
    // Clears the cancel, manual and updating flags before restarting the automatic update, so the
    // refresh counts as ended.
    s.CancelDownload = false;
    s.ManualUpdate = false;
    s.UpdatingItems = false;
    m_core.autoUpdate().restart();
}

bool CoreActions::InternetAutodial()
{
    notAvailable(QStringLiteral("Auto Dial"));
    // False tells the caller that no connection was dialled.
    return false;
}

void CoreActions::showPhone(int image)
{
    if (m_core.shellHooks())
        m_core.shellHooks()->showPhone(image);
}

void CoreActions::startSyncAutoDial()
{
    notAvailable(QStringLiteral("Auto Dial"));
    // Dialling never starts, so the busy flag is released at once.
    m_core.state().AutoDialBusy = false;
}

void CoreActions::startHangupTimer()
{
    notAvailable(QStringLiteral("Auto Disconnect"));
}

void CoreActions::openHomePage(const QString &url)
{
    (void)url;
    notAvailable(QStringLiteral("Browser Window"));
}

int CoreActions::ConnectMacroEvents()
{
    // Returns 0 without connecting anything.
    return 0;
}

void CoreActions::PlayMacro()
{
    notAvailable(QStringLiteral("Macro Dial"));
}
