/*
 * Opens feedback pages on the site for the main window's menu: the high bidder's, the seller's and
 * the member's own. Each opens either in an alternate browser or in the program's own window, as
 * the settings choose. It also decides whether the transaction-fetch menu item may run, refusing
 * while a download, a refresh or a pending bid is under way. Page addresses come from the
 * SiteHosts entries with the member name percent-encoded.
 */
#include "feedback/FeedbackMenu.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "common/UrlEncode.h"
#include "common/WindowPort.h"
#include "net/SiteHosts.h"

FeedbackMenu::FeedbackMenu(AppState &state, Browser &browser)
    : m_state(state)
    , m_browser(browser)
{
}

bool FeedbackMenu::MnuTitleGetTransactions_Click()
{
    // A download or a refresh blocks the fetch before the pending-bid check is made.
    if (m_state.Downloading || m_state.UpdatingItems) {
        m_state.status(QStringLiteral("Busy, Download In Progress...."));
        return false;
    }
    // A pending bid blocks the fetch, and the "General" event sound is played as well.
    if (m_state.BidImminent) {
        m_state.status(QStringLiteral("Please Try Later! A Bid is Pending...."));
        m_state.playEventSound(QStringLiteral("General"));
        return false;
    }
    return true;
}

QString FeedbackMenu::sellerName(const QString &sellerField)
{
    const qsizetype open = sellerField.indexOf(QLatin1Char('('));
    // For example, "someone (42)" gives "someone". A field with no "(" gives an empty name.
    return open < 0 ? QString() : sellerField.left(open).trimmed();
}

QString FeedbackMenu::cgiFeedbackPage(const QString &member) const
{
    const SiteHosts hosts(&m_state.settings);
    return hosts.address(SiteHosts::FeedbackAlt) + QStringLiteral("/aw-cgi/eBayISAPI.dll?ViewFeedback&userid=")
           + URL_Encode(member);
}

QString FeedbackMenu::feedbackHostPage(const QString &member) const
{
    const SiteHosts hosts(&m_state.settings);
    return hosts.address(SiteHosts::Feedback) + QStringLiteral("/ws1/eBayISAPI.dll?ViewFeedback&userid=")
           + URL_Encode(member);
}

void FeedbackMenu::open(const QString &altUrl, const QString &ownUrl)
{
    // With the alternate browser chosen, a failure to start it is reported and the own window is
    // not used instead.
    if (Keys::Options::AltBrowser.get(m_state.settings)) {
        if (!m_browser.openAltBrowser(Keys::Options::AltBrowserPath.get(m_state.settings), altUrl))
            m_state.status(QStringLiteral("Error! Can't Run Alternate Browser..."));
        return;
    }
    m_browser.openBrowserWindow(ownUrl);
}

void FeedbackMenu::MnuTitleHiBiddersFB_Click(const QString &highBidder)
{
    // These markers stand in the high-bidder field when there is no bidder name, so no page is
    // opened for them.
    static const QStringList markers = {QStringLiteral("(Buy It Now Auction)"), QStringLiteral("(No Bids Yet)"),
                                        QStringLiteral("(Dutch Auction)")};
    if (markers.contains(highBidder))
        return;
    const QString page = cgiFeedbackPage(highBidder);
    open(page, page);
}

void FeedbackMenu::MnuTitleSellersFB_Click(const QString &sellerField)
{
    const QString name = sellerName(sellerField);
    // The alternate browser gets the page on the FeedbackAlt host; the own window gets the one on
    // the Feedback host.
    open(cgiFeedbackPage(name), feedbackHostPage(name));
}

void FeedbackMenu::MnuTitleMyFeedback_Click()
{
    open(cgiFeedbackPage(m_state.UserID), feedbackHostPage(m_state.UserID));
}
