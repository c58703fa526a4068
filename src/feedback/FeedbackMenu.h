#pragma once
#include <QString>

class Browser;
struct AppState;

// The main window's "Feedback" menu, without the window: whether "Leave Feedback" may open the
// feedback window, and the site's public feedback page of a member for the other entries (also a
// click on the "Seller:" label). Pages open in the alternate browser when Options\AltBrowser is on,
// else in the program's browser window. The member ID goes into the address percent-encoded.
class FeedbackMenu
{
public:
    FeedbackMenu(AppState &state, Browser &browser);

    // "Leave Feedback": false (with the reason in the status line) while a download or refresh runs
    // or a bid is pending; true when the feedback window may open.
    bool MnuTitleGetTransactions_Click();
    // "High Bidders Feedback" for the selected item's high bidder (a marker text opens nothing).
    void MnuTitleHiBiddersFB_Click(const QString &highBidder);
    // "Sellers Feedback" for the selected item's seller field ("name ( score ) rating").
    void MnuTitleSellersFB_Click(const QString &sellerField);
    // "My Feedback": the current member.
    void MnuTitleMyFeedback_Click();

    // The seller's name: the field up to its first "(", blanks trimmed; "" without a "(".
    static QString sellerName(const QString &sellerField);
    // The feedback page of a member on the site's CGI host and on its feedback host.
    QString cgiFeedbackPage(const QString &member) const;
    QString feedbackHostPage(const QString &member) const;

private:
    // altUrl in the alternate browser, or ownUrl in the program's window.
    void open(const QString &altUrl, const QString &ownUrl);

    AppState &m_state;
    Browser &m_browser;
};
