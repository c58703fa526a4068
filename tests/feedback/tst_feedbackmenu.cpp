/*
 * Checks FeedbackMenu against a Profile fixture whose port records status text, played sounds and
 * the addresses sent to the program's own browser and to an alternate one. The fixture sets the
 * Feedback and FeedbackAlt hosts and the user ID before each test. The first slot sets busy flags
 * on state and checks whether MnuTitleGetTransactions_Click lets the feedback window open. The
 * second picks a menu entry, a field value and a browser choice, then compares the addresses each
 * browser was given.
 */
#include "support/Profile.h"

#include "common/SettingKeys.h"
#include "feedback/FeedbackMenu.h"

#include <QTest>

// The Feedback menu: when the feedback window may open, and which feedback page each entry opens in
// which browser.
class TestFeedbackMenu : public QObject
{
    Q_OBJECT
private slots:
    void leaveFeedbackWaitsForDownloadsAndBids_data();
    void leaveFeedbackWaitsForDownloadsAndBids();
    void pages_data();
    void pages();
};

namespace {
struct Fixture : Profile<>
{
    FeedbackMenu menu{state, port};
    Fixture()
    {
        // Feedback is a full URL with scheme and port, FeedbackAlt a bare host; the expected pages
        // keep http for the first and put https before the second.
        settings.setValue(QStringLiteral("Hosts"), QStringLiteral("Feedback"), QStringLiteral("http://127.0.0.1:4006"));
        settings.setValue(QStringLiteral("Hosts"), QStringLiteral("FeedbackAlt"), QStringLiteral("cgi2.example.com"));
        // bob is the ID that the My Feedback entry appends to the page address.
        state.UserID = QStringLiteral("bob");
    }
};
} // namespace

void TestFeedbackMenu::leaveFeedbackWaitsForDownloadsAndBids_data()
{
    QTest::addColumn<QString>("busy");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("sounds");

    QTest::newRow("free") << "" << true << true << "" << QStringList{};
    // Downloading and a running refresh give the same busy status text, and neither plays a sound.
    QTest::newRow("downloading") << "Downloading" << true << false << "Busy, Download In Progress...." << QStringList{};
    QTest::newRow("a refresh runs") << "UpdatingItems" << true << false << "Busy, Download In Progress...."
                                    << QStringList{};
    // Only a pending bid plays Generalx1, and only while the Sound option is on.
    QTest::newRow("a bid is pending, sound on") << "BidImminent" << true << false
                                                << "Please Try Later! A Bid is Pending...." << QStringList{"Generalx1"};
    QTest::newRow("a bid is pending, sound off") << "BidImminent" << false << false
                                                 << "Please Try Later! A Bid is Pending...." << QStringList{};
}

void TestFeedbackMenu::leaveFeedbackWaitsForDownloadsAndBids()
{
    QFETCH(QString, busy);
    QFETCH(bool, sound);
    QFETCH(bool, opens);
    QFETCH(QString, status);
    QFETCH(QStringList, sounds);

    Fixture f;
    Keys::Options::Sound.set(f.settings, sound);
    // Each row sets at most one flag, so which flag wins when several are set is not exercised
    // here.
    f.state.Downloading = busy == QLatin1String("Downloading");
    f.state.UpdatingItems = busy == QLatin1String("UpdatingItems");
    f.state.BidImminent = busy == QLatin1String("BidImminent");
    // The return value says whether the window may open; status() stays empty when it does.
    QCOMPARE(f.menu.MnuTitleGetTransactions_Click(), opens);
    QCOMPARE(f.port.status(), status);
    QCOMPARE(f.port.sounds, sounds);
}

void TestFeedbackMenu::pages_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("value"); // the high bidder or the seller field
    QTest::addColumn<bool>("altBrowser");
    QTest::addColumn<QStringList>("own");  // addresses opened in the program's window
    QTest::addColumn<QStringList>("alt");  // program, address

    // cgi is the page on the FeedbackAlt host, fb the one on the Feedback host; every case appends
    // the user ID to one of them.
    const QString cgi = QStringLiteral("https://cgi2.example.com/aw-cgi/eBayISAPI.dll?ViewFeedback&userid=");
    const QString fb = QStringLiteral("http://127.0.0.1:4006/ws1/eBayISAPI.dll?ViewFeedback&userid=");
    QTest::newRow("high bidder, own window: the CGI page") << "high" << "carol" << false << QStringList{cgi + "carol"}
                                                           << QStringList{};
    QTest::newRow("high bidder, alternate browser") << "high" << "carol" << true << QStringList{}
                                                    << QStringList{"/usr/bin/alt", cgi + "carol"};
    // These placeholders stand in the high bidder field instead of a name and open nothing in
    // either browser.
    for (const char *marker : {"(No Bids Yet)", "(Buy It Now Auction)", "(Dutch Auction)"})
        QTest::newRow(marker) << "high" << marker << false << QStringList{} << QStringList{};
    // The ID is form-encoded: '&' becomes %26 and the blank becomes '+'.
    QTest::newRow("an ID that needs encoding") << "high" << "a&b c" << false << QStringList{cgi + "a%26b+c"}
                                               << QStringList{};
    // The seller's name is the text before the first '(', with blanks trimmed, so the rating and
    // percentage after it are dropped.
    QTest::newRow("seller, own window: the feedback host") << "seller" << "lampseller ( 1 234 ) 99.5% Positive"
                                                           << false << QStringList{fb + "lampseller"} << QStringList{};
    // The leading blank is trimmed too, and with the alternate browser the seller page comes from
    // the CGI host rather than the feedback host.
    QTest::newRow("seller, alternate browser: the CGI page") << "seller" << " lampseller (12)" << true << QStringList{}
                                                             << QStringList{"/usr/bin/alt", cgi + "lampseller"};
    // With no '(' the name is empty, yet fb still opens with nothing after userid=.
    QTest::newRow("seller field without '(': no name") << "seller" << "lampseller" << false << QStringList{fb}
                                                       << QStringList{};
    // My Feedback uses state.UserID and needs no field value.
    QTest::newRow("my feedback, own window") << "mine" << "" << false << QStringList{fb + "bob"} << QStringList{};
    QTest::newRow("my feedback, alternate browser") << "mine" << "" << true << QStringList{}
                                                    << QStringList{"/usr/bin/alt", cgi + "bob"};
}

void TestFeedbackMenu::pages()
{
    QFETCH(QString, entry);
    QFETCH(QString, value);
    QFETCH(bool, altBrowser);
    QFETCH(QStringList, own);
    QFETCH(QStringList, alt);

    Fixture f;
    Keys::Options::AltBrowser.set(f.settings, altBrowser);
    // The path is set in every row but shows up only in the alt list when AltBrowser is on.
    Keys::Options::AltBrowserPath.set(f.settings, QStringLiteral("/usr/bin/alt"));
    if (entry == QLatin1String("high"))
        f.menu.MnuTitleHiBiddersFB_Click(value);
    else if (entry == QLatin1String("seller"))
        f.menu.MnuTitleSellersFB_Click(value);
    else
        f.menu.MnuTitleMyFeedback_Click();
    QCOMPARE(f.port.browser, own);
    QCOMPARE(f.port.altBrowser, alt);

    // An alternate browser that can't be started says so.
    if (altBrowser) {
        // With the port refusing to start the program, the status text is the only outcome
        // checked.
        f.port.altBrowserStarts = false;
        f.menu.MnuTitleMyFeedback_Click();
        QCOMPARE(f.port.status(), QStringLiteral("Error! Can't Run Alternate Browser..."));
    }
}

QTEST_GUILESS_MAIN(TestFeedbackMenu)
#include "tst_feedbackmenu.moc"
