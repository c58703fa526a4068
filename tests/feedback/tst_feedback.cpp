/*
 * Drives the feedback component against a simulated site that records every request it receives.
 * The fixture signs in as bob through SignIn and installs the sandbox sign-in and feedback pages.
 * Tests seed transactions with site commands, then run Feedback's fetch, mark rows with
 * FBItems_Click, FBType_Click and the comment list, and leave feedback with LeaveCom_Click. Marks
 * apply to fetched rows, so each test fetches before it marks or leaves. Checks cover the rows,
 * the port's status lines, questions and messages, the op log, and which requests reached the
 * site.
 */
#include "support/SiteProfile.h"

#include "common/UrlEncode.h"
#include "common/Wait.h"
#include "feedback/Feedback.h"
#include "net/SignIn.h"
#include "sandbox/FeedbackPages.h"
#include "sandbox/SignInPages.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using sandbox::Request;
using Result = Feedback::LeaveResult;

// The feedback window's work against the simulated site: the transactions fetched from its pages,
// the marks, and the form that leaves feedback, with every answer the site gives.
class TestFeedback : public QObject
{
    Q_OBJECT
private slots:
    void fetchReadsTheSitesList_data();
    void fetchReadsTheSitesList();
    void whatAListPageCanSay_data();
    void whatAListPageCanSay();
    void theNextPageFollowsOnceFeedbackIsLeft();
    void aSignInPageInBetweenIsNoList();
    void aFailedSignInFetchesNothing();
    void marks_data();
    void marks();
    void leaveSendsEveryRowEncoded();
    void noMarksAsksAboutNoneAndSendsEveryRow();
    void refusalsAreNeverShownAsLeft_data();
    void refusalsAreNeverShownAsLeft();
    void negativeFeedbackGoesToTheSitesPage();
    void cancelStopsOnlyTheFetch();
    void nothingStartsBesideADownload();
    void transportIsHttpsButForLoopback_data();
    void transportIsHttpsButForLoopback();
};

namespace {
// signIn is declared before feedback because feedback is built with a reference to it, and members
// are built in declaration order; both share the profile's state, exchange and port.
struct Fixture : SiteProfile<>
{
    SignIn signIn{state, exchange, port};
    Feedback feedback{state, exchange, signIn, port, port, port};

    Fixture()
    {
        // A 50 ms retry delay keeps tests that hit failing answers short.
        exchange.setRetryDelayMs(50);
        sandbox::SignInPages::install(site);
        sandbox::FeedbackPages::install(site);
        start(auctionHosts() << SiteHosts::Feedback);
        // The alternate feedback host is pointed at the same simulated feedback site.
        setHost(SiteHosts::FeedbackAlt, site.url(QStringLiteral("feedback")));
        // Every transaction the helpers create belongs to bob, so the fetched list is his.
        state.UserID = QStringLiteral("bob");
    }

    QJsonObject command(const QJsonObject &cmd)
    {
        const QJsonObject answer = site.command(cmd);
        // A failed site command only warns; the test goes on and fails later on its own checks.
        if (!answer.value(QLatin1String("ok")).toBool())
            qWarning() << "site command failed:" << cmd << answer;
        return answer;
    }
    // A transaction of bob's with another member, "other|item|name" and its id.
    void transaction(const QString &fields, const QString &id, bool left = false)
    {
        // "sam|1001|Lamp" gives other sam, item 1001, name Lamp; the name may be left out
        // (value(2) gives an empty string), but the first two fields must be there.
        const QStringList p = fields.split(QLatin1Char('|'));
        command({{"cmd", "transaction"}, {"member", "bob"}, {"other", p[0]}, {"item", p[1]}, {"name", p.value(2)},
                 {"id", id}, {"left", left}});
    }
    QJsonArray stored() { return command({{"cmd", "feedbacks"}}).value(QLatin1String("transactions")).toArray(); }
    // "id:which:comment" of every transaction that has feedback at the site.
    QStringList left()
    {
        QStringList out;
        // Only transactions marked left are listed; a positive mark with no comment on id 71 reads
        // "71:positive:".
        for (const QJsonValue &v : stored()) {
            const QJsonObject t = v.toObject();
            if (t.value("left").toBool())
                out.append(t.value("id").toString() + ':' + t.value("which").toString() + ':'
                           + t.value("comment").toString());
        }
        return out;
    }
    QList<Request> posts() const
    {
        QList<Request> out;
        // Only POSTs are kept: leaving feedback is the only POST to the feedback host, so the
        // count shows how often the form was sent.
        for (const Request &r : site.requests(QStringLiteral("feedback")))
            if (r.method == "POST")
                out.append(r);
        return out;
    }
    // Counts every request to the list address, so it stays unchanged when a fetch never gets that
    // far.
    int listFetches() const { return int(site.requests(QStringLiteral("feedback"), "/ws1/eBayISAPI.dll?LeaveFeedbackShow").size()); }
    int signIns() const
    {
        int n = 0;
        // Each POST to the sign-in host is one sign-in attempt.
        for (const Request &r : site.requests(QStringLiteral("signin")))
            n += r.method == "POST";
        return n;
    }

    // waitFor runs the event loop until the coroutine finishes and returns its result.
    bool fetch() { return QCoro::waitFor(feedback.GetTransactions()); }
    Result leave() { return QCoro::waitFor(feedback.LeaveCom_Click()); }
    // Buyer comments on disk and the one chosen.
    void comments(const QByteArray &file, int chosen)
    {
        // QVERIFY in this void helper returns from the helper only, not from the test. The file is
        // written before the Buyer list is chosen, so choosing it reads these lines; with "Great
        // buyer\r\nA+ seller\r\n" and 1 the chosen comment is "A+ seller".
        QFile f(paths.data(QStringLiteral("BuyerComments.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
        f.close();
        feedback.comments().BuySell_Click(FeedbackComments::Buyer);
        feedback.comments().FBComments_Click(chosen);
    }
    // Pressing column 0 with the selection ending on the same row toggles the mark of that single
    // row.
    void click(int row) { feedback.FBItems_Click(0, row, row, false); }
    QStringList rows() const
    {
        QStringList out;
        // The id comes before the name here, unlike the order transaction() takes.
        for (const FeedbackTransaction &t : feedback.FBTrans())
            out.append(t.otherUser + '|' + t.itemNumber + '|' + t.transactionId + '|' + t.itemName);
        return out;
    }
};
} // namespace

void TestFeedback::fetchReadsTheSitesList_data()
{
    QTest::addColumn<QStringList>("pending"); // "other|item|name|id|left"
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<QStringList>("expected"); // "other|item|transaction id|name"
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("logLine");

    // A fetch returns true only when rows result; with none, the status says there is nothing to
    // leave.
    QTest::newRow("no transactions") << QStringList{} << 25 << QStringList{}
                                     << "You Have No Feedback to Leave...." << "No Feedback to Leave";
    QTest::newRow("several") << QStringList{"sam|1001|Brass Lamp|71|", "ann|1002|Oak Chair|72|", "joe|1003|Tin Cup|73|"}
                             << 25 << QStringList{"sam|1001|71|Brass Lamp", "ann|1002|72|Oak Chair", "joe|1003|73|Tin Cup"}
                             << "Download Completed...." << "Getting Feedback Transactions";
    QTest::newRow("feedback already left is not listed")
        << QStringList{"sam|1001|Brass Lamp|71|left", "ann|1002|Oak Chair|72|"} << 25
        << QStringList{"ann|1002|72|Oak Chair"} << "Download Completed...." << "Getting Feedback Transactions";
    QTest::newRow("all already left") << QStringList{"sam|1001|Brass Lamp|71|left"} << 25 << QStringList{}
                                      << "You Have No Feedback to Leave...." << "No Feedback to Leave";
    // With a page size of 2, only the first two of the four transactions come back.
    QTest::newRow("several pages: the first one")
        << QStringList{"sam|1001|A|71|", "ann|1002|B|72|", "joe|1003|C|73|", "kim|1004|D|74|"} << 2
        << QStringList{"sam|1001|71|A", "ann|1002|72|B"} << "Download Completed...." << "Getting Feedback Transactions";
}

void TestFeedback::fetchReadsTheSitesList()
{
    QFETCH(QStringList, pending);
    QFETCH(int, pageSize);
    QFETCH(QStringList, expected);
    QFETCH(QString, status);
    QFETCH(QString, logLine);

    Fixture f;
    f.command({{"cmd", "feedback"}, {"pageSize", pageSize}});
    for (const QString &p : pending) {
        const QStringList v = p.split('|');
        // The fifth field is "left" or empty; "left" marks the transaction as having feedback
        // already, so the site does not list it.
        f.transaction(v[0] + '|' + v[1] + '|' + v[2], v[3], v[4] == QLatin1String("left"));
    }
    // Exactly one label update per fetch, carrying the number of rows fetched.
    QSignalSpy counts(&f.feedback, &Feedback::ttLabChanged);

    QCOMPARE(f.fetch(), !expected.isEmpty());
    QCOMPARE(f.rows(), expected);
    // The first status line shows that a fresh fixture signs in before it asks for the list.
    QCOMPARE(f.port.feedback.first(), QStringLiteral("eBay Sign In Initiated...."));
    QVERIFY(f.port.feedback.contains(QStringLiteral("Downloading Transactions....")));
    QCOMPARE(f.port.feedback.last(), status);
    QVERIFY(f.opLogLines().contains(logLine));
    QCOMPARE(counts.size(), 1);
    QCOMPARE(counts.first().first().toString(), QStringLiteral("Comments to Leave = ") + QString::number(expected.size()));
    QVERIFY(f.feedback.signedIn());
    QVERIFY(!f.state.Downloading);
    // The list was asked for with the member's session.
    const QList<Request> gets = f.site.requests(QStringLiteral("feedback"), "/ws1/eBayISAPI.dll?LeaveFeedbackShow");
    QCOMPARE(gets.size(), 1);
    // memberForCookies resolving to a member proves the GET carried the session's cookies.
    QVERIFY(sandbox::Members::of(f.site).memberForCookies(gets.first()).has_value());
}

void TestFeedback::whatAListPageCanSay_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<int>("count"); // -1: the table from before stays
    QTest::addColumn<QString>("status");

    // One complete field set is ouser0, i0 and transactid0; the row with only ouser0 therefore
    // yields no rows.
    const QByteArray fields = "<input name=\"ouser0\" value=\"sam\"><input name=\"i0\" value=\"1001\">"
                              "<input name=\"transactid0\" value=\"71\">";
    QTest::newRow("fields") << fields << 1 << "Download Completed....";
    QTest::newRow("fields beside 'No Item(s) Found'") << fields + "<p>NO ITEM(S) FOUND</p>" << 0
                                                      << "You Have No Feedback to Leave....";
    QTest::newRow("no complete field set") << QByteArray("<input name=\"ouser0\" value=\"sam\">") << 0
                                           << "You Have No Feedback to Leave....";
    QTest::newRow("an empty answer") << QByteArray() << -1 << "Failed to Retrieve Transactions....";
    // Sign-in pages are told apart by title or by a sign-in form with a password field, and are
    // refused even though they carry a full field set.
    QTest::newRow("a sign-in page") << QByteArray("<html><head><title>Sign In</title></head>" + fields + "</html>") << -1
                                    << "Failed to Retrieve Transactions....";
    QTest::newRow("a sign-in page titled 'Sign In - eBay'")
        << QByteArray("<html><head><title>Sign In - eBay</title></head>" + fields + "</html>") << -1
        << "Failed to Retrieve Transactions....";
    QTest::newRow("the sign-in form under another title")
        << QByteArray("<html><head><title>eBay</title></head><form action=\"/ws/eBayISAPI.dll?SignIn\">"
                      "<input type=\"password\" name=\"pass\"></form>" + fields + "</html>")
        << -1 << "Failed to Retrieve Transactions....";
}

void TestFeedback::whatAListPageCanSay()
{
    QFETCH(QByteArray, page);
    QFETCH(int, count);
    QFETCH(QString, status);

    Fixture f;
    f.transaction(QStringLiteral("ann|2002|Chair"), QStringLiteral("81"));
    f.transaction(QStringLiteral("joe|2003|Cup"), QStringLiteral("82"));
    // Two rows fetched first, so a page that keeps the table can be told from one that empties it.
    QVERIFY(f.fetch());
    // From now on the list's address answers with this page (a route added later answers first).
    f.site.on(QStringLiteral("feedback"), "GET", "/ws1/eBayISAPI.dll?LeaveFeedbackShow",
              [page](const Request &) -> std::optional<sandbox::Response> { return sandbox::Response::html(page); });
    QCOMPARE(f.fetch(), count > 0);
    QCOMPARE(f.port.feedback.last(), status);
    // A page that lists nothing empties the table (what it held would be sent again otherwise); a
    // page that could not be read leaves it.
    QCOMPARE(f.feedback.count(), count < 0 ? 2 : count);
}

void TestFeedback::theNextPageFollowsOnceFeedbackIsLeft()
{
    Fixture f;
    f.command({{"cmd", "feedback"}, {"pageSize", 2}});
    f.transaction(QStringLiteral("sam|1001|Lamp"), QStringLiteral("71"));
    f.transaction(QStringLiteral("ann|1002|Chair"), QStringLiteral("72"));
    f.transaction(QStringLiteral("joe|1003|Cup"), QStringLiteral("73"));
    QVERIFY(f.fetch());
    QCOMPARE(f.feedback.count(), 2);
    // A drag from row 1 to row 2 marks both with the default positive type; the site takes both,
    // and the fetch that follows brings the page with joe's transaction.
    f.feedback.FBItems_Click(0, 1, 2, false);
    QCOMPARE(f.leave(), Result::Accepted);
    QCOMPARE(f.left(), (QStringList{"71:positive:", "72:positive:"}));
    QCOMPARE(f.rows(), QStringList{"joe|1003|73|Cup"});
}

void TestFeedback::aSignInPageInBetweenIsNoList()
{
    Fixture f;
    f.transaction(QStringLiteral("sam|1001|Lamp"), QStringLiteral("71"));
    QVERIFY(f.fetch());
    // One sign-in for the first fetch; the later failed fetch does not try again, so the count
    // stays 1.
    QCOMPARE(f.signIns(), 1);

    // The session ends at the site: the list's address answers with the sign-in page.
    f.command({{"cmd", "endsessions"}});
    QVERIFY(!f.fetch());
    QCOMPARE(f.signIns(), 1);
    QCOMPARE(f.port.feedback.last(), QStringLiteral("Failed to Retrieve Transactions...."));
    QVERIFY(f.opLogLines().contains(QStringLiteral("Failed to Retrieve Transactions - Not Signed In")));
    QVERIFY(!f.feedback.signedIn());
    // Not read as "nothing to leave": the table stays.
    QCOMPARE(f.feedback.count(), 1);

    // The next fetch signs in again and reads the list.
    QVERIFY(f.fetch());
    // Since the failed fetch cleared the signed-in state, this fetch signs in a second time.
    QCOMPARE(f.signIns(), 2);
    QCOMPARE(f.rows(), QStringList{"sam|1001|71|Lamp"});
}

void TestFeedback::aFailedSignInFetchesNothing()
{
    Fixture f;
    f.transaction(QStringLiteral("sam|1001|Lamp"), QStringLiteral("71"));
    // A wrong stored password makes sign-in fail, so the list is never asked for and the table
    // stays empty.
    f.storePassword(QStringLiteral("bob"), QStringLiteral("wrong"));
    QVERIFY(!f.fetch());
    QCOMPARE(f.listFetches(), 0);
    QVERIFY(!f.feedback.signedIn());
    QCOMPARE(f.feedback.count(), 0);
    QVERIFY(!f.state.Downloading);
}

void TestFeedback::marks_data()
{
    // Click arguments are column, pressed row, row where the selection ends, and an optional
    // shift; rows start at 1.
    QTest::addColumn<QStringList>("steps"); // "type N" or "click col,row,rowSel[,shift]"
    QTest::addColumn<QString>("marks");     // one sign per row: - none, p positive, n negative, u neutral

    // Twelve transactions are fetched, so each marks string has twelve signs; "click 0,2,2" marks
    // the second.
    QTest::newRow("column C marks one row") << QStringList{"click 0,2,2"} << "-p----------";
    QTest::newRow("a second click unmarks it") << QStringList{"click 0,2,2", "click 0,2,2"} << "------------";
    QTest::newRow("another column changes nothing") << QStringList{"click 4,2,2", "click 2,5,7"} << "------------";
    // Rows 3 to 40 are cut to the twelve rows that exist: rows 3 to 12, ten marks.
    QTest::newRow("a drag past the list marks to its end") << QStringList{"click 0,3,40"} << "--pppppppppp";
    // From row 6 up to row 4 marks rows 4, 5 and 6.
    QTest::newRow("a drag upward marks the range") << QStringList{"click 0,6,4"} << "---ppp------";
    // Row 2 is first marked neutral (type 2); the later positive drag over rows 1 to 3 overwrites
    // it.
    QTest::newRow("a drag marks marked rows too") << QStringList{"type 2", "click 0,2,2", "type 0", "click 0,1,3"}
                                                  << "ppp---------";
    // Row 13 is past the twelfth and last row.
    QTest::newRow("a press below the list does nothing") << QStringList{"click 0,13,2"} << "------------";
    QTest::newRow("shift-click removes every mark")
        << QStringList{"click 0,1,4", "type 1", "click 0,9,9", "click 0,5,5,shift"} << "------------";
    // Type 0 is positive, 1 negative and 2 neutral.
    QTest::newRow("each type") << QStringList{"type 1", "click 0,1,1", "type 2", "click 0,2,2", "type 0", "click 0,3,3"}
                               << "nup---------";
}

void TestFeedback::marks()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, marks);

    Fixture f;
    for (int i = 1; i <= 12; ++i)
        f.transaction(QStringLiteral("m%1|%2|Thing %1").arg(i).arg(1000 + i), QString::number(70 + i));
    QVERIFY(f.fetch());
    f.comments("Great buyer\r\nA+ seller\r\n", 1);
    for (const QString &step : steps) {
        const QStringList v = step.section(' ', 1).split(',');
        if (step.startsWith(QLatin1String("type")))
            f.feedback.FBType_Click(v[0].toInt());
        else
            f.feedback.FBItems_Click(v[0].toInt(), v[1].toInt(), v[2].toInt(), v.value(3) == QLatin1String("shift"));
    }
    QString got;
    for (const FeedbackTransaction &t : f.feedback.FBTrans()) {
        // The first letter of the type names it, except neutral, which is 'u' since 'n' is already
        // negative.
        got += t.type == QLatin1String("none") ? '-' : t.type == QLatin1String("neutral") ? 'u' : t.type.at(0);
        // A mark takes the chosen comment as typed; no mark, no comment.
        QCOMPARE(t.comment, t.marked() ? QStringLiteral("A+ seller") : QString());
    }
    QCOMPARE(got, marks);
}

void TestFeedback::leaveSendsEveryRowEncoded()
{
    Fixture f;
    // In debug mode both pages are kept.
    f.state.DebugMode = true;
    // The Debug directory must exist for the kept GET and POST pages checked at the end.
    QVERIFY(QDir().mkpath(f.paths.data(QStringLiteral("Debug"))));
    f.transaction(QStringLiteral("sam|1001|Lamp"), QStringLiteral("71"));
    f.transaction(QStringLiteral("ann|1002|Chair"), QStringLiteral("72"));
    f.transaction(QStringLiteral("joe|1003|Cup"), QStringLiteral("73"));
    QVERIFY(f.fetch());
    // Comment 0 has characters that must be escaped; comment 1 holds the byte \xE8, which the body
    // shows sent as the single byte %E8.
    f.comments("A+ seller & co=ok\r\nTr\xE8s bien\r\n", 0);
    // Row 1 gets positive with comment 0; after choosing neutral and comment 1, row 3 gets neutral
    // with "Tr\xE8s bien"; row 2 stays unmarked.
    f.click(1);
    f.feedback.FBType_Click(2);
    f.feedback.comments().FBComments_Click(1);
    f.click(3);
    QSignalSpy cleared(&f.feedback, &Feedback::gridCleared);
    QSignalSpy loaded(&f.feedback, &Feedback::transactionsLoaded);

    QCOMPARE(f.leave(), Result::Accepted);
    // The question counts only the two marked rows, though all three are sent.
    QCOMPARE(f.port.questions, QStringList{"Leave Feedback|You are about to leave feedback for 2 users, Are You Sure?"});
    const QList<Request> posts = f.posts();
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.first().target, QByteArray("/ws1/eBayISAPI.dll?LeaveMultipleFeedback"));
    // Every field in the order and numbering the site reads, each value percent-encoded.
    QCOMPARE(posts.first().body, QByteArray("MfcISAPICommand=LeaveMultipleFeedback&userid=bob&pass=pw"
                                            "&ouser1=sam&i1=1001&transactid1=71&confirm1=0&which1=positive"
                                            "&comment1=A%2B+seller+%26+co%3Dok"
                                            "&ouser2=ann&i2=1002&transactid2=72&confirm2=0&which2=none&comment2="
                                            "&ouser3=joe&i3=1003&transactid3=73&confirm3=0&which3=neutral"
                                            "&comment3=Tr%E8s+bien"));
    // The site records only the marked rows as left; the row sent as "none" stays open.
    QCOMPARE(f.left(), (QStringList{"71:positive:A+ seller & co=ok", QString::fromLatin1("73:neutral:Tr\xE8s bien")}));
    QVERIFY(f.opLogLines().contains(QStringLiteral("Feedback Left for 2 Users")));
    // The list is fetched again: what the site took is gone from it.
    QCOMPARE(cleared.size(), 1);
    QCOMPARE(loaded.size(), 1);
    // The fetch after leaving returns only ann's unmarked transaction.
    QCOMPARE(f.rows(), QStringList{"ann|1002|72|Chair"});
    QCOMPARE(f.port.feedback.last(), QStringLiteral("Download Completed...."));
    QVERIFY(!f.state.Downloading);
    QVERIFY(QFile::exists(f.paths.data(QStringLiteral("Debug/FBGET.txt"))));
    QVERIFY(QFile::exists(f.paths.data(QStringLiteral("Debug/FBPOST.txt"))));
}

void TestFeedback::noMarksAsksAboutNoneAndSendsEveryRow()
{
    Fixture f;
    f.transaction(QStringLiteral("sam|1001|Lamp"), QStringLiteral("71"));
    f.transaction(QStringLiteral("ann|1002|Chair"), QStringLiteral("72"));
    QVERIFY(f.fetch());

    // Answering no declines the leave, and nothing is posted.
    f.port.answerYes = false;
    QCOMPARE(f.leave(), Result::Declined);
    QVERIFY(f.posts().isEmpty());

    f.port.answerYes = true;
    QCOMPARE(f.leave(), Result::Accepted);
    // With no marks the question is about 0 users, yet every row is sent as "none" and the site
    // records nothing.
    QCOMPARE(f.port.questions.last(), QStringLiteral("Leave Feedback|You are about to leave feedback for 0 users, Are You Sure?"));
    QCOMPARE(f.posts().size(), 1);
    const Request post = f.posts().first();
    QCOMPARE(post.param("which1"), QByteArray("none"));
    QCOMPARE(post.param("which2"), QByteArray("none"));
    QVERIFY(f.left().isEmpty());
    QCOMPARE(f.feedback.count(), 2);

    // Nothing fetched: nothing to send.
    Fixture empty;
    // With nothing fetched there is nothing to send, so no question is asked.
    QCOMPARE(empty.leave(), Result::Nothing);
    QVERIFY(empty.port.questions.isEmpty());
}

void TestFeedback::refusalsAreNeverShownAsLeft_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<Result>("result");
    QTest::addColumn<QString>("shown");
    // For an error status or a dropped connection the site already stored the feedback, so the
    // list at the site is not compared.
    QTest::addColumn<bool>("siteTookIt"); // the site's handler ran before the fault hit its answer

    QTest::newRow("already left") << "left meanwhile" << Result::AlreadyLeft
                                  << "Feedback Not Left! Already Left for a Transaction...." << false;
    QTest::newRow("comment too long") << "long comment" << Result::TooLong << "Feedback Not Left! Comment Too Long...."
                                      << false;
    QTest::newRow("not signed in") << "session ended" << Result::NotSignedIn << "Feedback Not Left! Not Signed In...."
                                   << false;
    QTest::newRow("an answer that says nothing known")
        << "unknown answer" << Result::UnknownAnswer << "Feedback Not Confirmed! Unknown Answer From eBay...." << false;
    QTest::newRow("an error status") << "status 500" << Result::UnknownAnswer
                                     << "Feedback Not Confirmed! Unknown Answer From eBay...." << true;
    QTest::newRow("no answer") << "dropped" << Result::NoAnswer << "Feedback Not Confirmed! No Answer From eBay...."
                               << true;
}

void TestFeedback::refusalsAreNeverShownAsLeft()
{
    QFETCH(QString, fault);
    QFETCH(Result, result);
    QFETCH(QString, shown);
    QFETCH(bool, siteTookIt);

    Fixture f;
    f.transaction(QStringLiteral("sam|1001|Lamp"), QStringLiteral("71"));
    f.transaction(QStringLiteral("ann|1002|Chair"), QStringLiteral("72"));
    QVERIFY(f.fetch());
    // A hand-edited list may hold a line longer than the window lets one add.
    f.comments("Fine\r\n" + QByteArray(81, 'w') + "\r\n", fault == QLatin1String("long comment") ? 1 : 0);
    // Marks row 2 (ann's, index 1 in FBTrans) positive with the chosen comment; the comment is
    // kept to prove it survives the failure.
    f.click(2);
    const QString comment = f.feedback.FBTrans()[1].comment;

    // Each fault is set up after marking and before the leave, so only the POST meets it.
    if (fault == QLatin1String("left meanwhile"))
        f.command({{"cmd", "transaction"}, {"id", "72"}, {"left", true}});
    else if (fault == QLatin1String("session ended"))
        f.command({{"cmd", "endsessions"}});
    else if (fault == QLatin1String("unknown answer"))
        f.command({{"cmd", "feedback"}, {"answer", "unknown"}});
    else if (fault == QLatin1String("status 500"))
        f.command({{"cmd", "knob"}, {"host", "feedback"}, {"method", "POST"}, {"status", 500}});
    else if (fault == QLatin1String("dropped"))
        f.command({{"cmd", "knob"}, {"host", "feedback"}, {"method", "POST"}, {"drop", "close"}});
    const QStringList leftBefore = f.left();
    QSignalSpy cleared(&f.feedback, &Feedback::gridCleared);

    QCOMPARE(f.leave(), result);
    // Even a dropped connection or a 500 answer does not resend the form.
    QCOMPARE(f.posts().size(), 1); // sent once, never again
    QCOMPARE(f.port.feedback.last(), shown);
    const QStringList log = f.opLogLines();
    // Exactly one failure line for the one marked row, and no line claims feedback was left.
    QCOMPARE(log.filter(QRegularExpression("^Feedback Not (Left|Confirmed) for 1 Users - ")).size(), 1);
    for (const QString &line : log)
        QVERIFY2(!line.startsWith(QLatin1String("Feedback Left")), qPrintable(line));
    // Nothing is shown as left: the table keeps its mark and comment, the grid stays, no fetch follows.
    if (!siteTookIt)
        QCOMPARE(f.left(), leftBefore);
    QCOMPARE(f.feedback.FBTrans()[1].type, QStringLiteral("positive"));
    QCOMPARE(f.feedback.FBTrans()[1].comment, comment);
    QCOMPARE(cleared.size(), 0);
    // Only the first fetch reached the list: a refused leave triggers no fetch.
    QCOMPARE(f.listFetches(), 1);
    // Only a refusal for not being signed in clears the signed-in state.
    QCOMPARE(f.feedback.signedIn(), result != Result::NotSignedIn);
    QVERIFY(!f.state.Downloading);
}

void TestFeedback::negativeFeedbackGoesToTheSitesPage()
{
    Fixture f;
    f.transaction(QStringLiteral("sam|1001|Lamp"), QStringLiteral("71"));
    f.transaction(QStringLiteral("ann|1002|Chair"), QStringLiteral("72"));
    QVERIFY(f.fetch());
    f.comments("A+ seller\r\n", 0);
    // Type 1 is negative, so marking row 2 marks ann's transaction negative.
    f.feedback.FBType_Click(1);
    f.click(2);

    // Alone: the site's own page, with the comment as typed on the clipboard; nothing posted.
    QCOMPARE(f.leave(), Result::NegativeOpened);
    QCOMPARE(f.port.questions, QStringList{"Negative Feedback|You are about to leave NEGATIVE feedback for user ann, Are You Sure?"});
    QCOMPARE(f.port.clipboard, QStringLiteral("A+ seller"));
    QCOMPARE(f.port.browser, QStringList{f.site.url(QStringLiteral("feedback"))
                                         + "/aw-cgi/eBayISAPI.dll?GetAndShowTransactions&userid=bob&otheruserid=default"
                                           "&item=0&nflw=1&page=1"});

    // With another mark: refused before any question.
    f.feedback.FBType_Click(0);
    // Row 1 gets a positive mark beside ann's negative one, which is refused before any question,
    // so the counts of questions and opened pages stay 1.
    f.click(1);
    QCOMPARE(f.leave(), Result::NegativeWithOthers);
    QCOMPARE(f.port.messages, QStringList{"Negative feedback must be left separately for each individual!"});
    QCOMPARE(f.port.messageTitles, QStringList{"Negative Feedback"});
    QCOMPARE(f.port.messageIcons, QList<Notices::MessageIcon>{Notices::MessageIcon::Exclamation});
    QCOMPARE(f.port.questions.size(), 1);
    QCOMPARE(f.port.browser.size(), 1);
    QVERIFY(f.posts().isEmpty());
}

void TestFeedback::cancelStopsOnlyTheFetch()
{
    Fixture f;
    f.transaction(QStringLiteral("sam|1001|Lamp"), QStringLiteral("71"));
    // The list hangs; another exchange (a refresh's, a bid's) runs beside it.
    f.command({{"cmd", "knob"}, {"host", "feedback"}, {"path", "/ws1/eBayISAPI.dll?LeaveFeedbackShow"}, {"stallAfter", 0}});
    // The echo request is held 400 ms so it is still in flight when the fetch is cancelled.
    f.command({{"cmd", "knob"}, {"host", "item"}, {"path", "/test/echo"}, {"delayMs", 400}});
    QSignalSpy running(&f.feedback, &Feedback::runningChanged);
    // Both coroutines are started without waiting, so they run side by side.
    auto fetch = f.feedback.GetTransactions();
    auto other = f.exchange.Http_Request(f.site.hostPort(QStringLiteral("item")) + "/test/echo", QStringLiteral("GET"),
                                         QStringLiteral("bob"), HttpFlags::ReadBody);
    const auto listAsked = [&] { return f.listFetches() == 1; };
    // Waits up to 10000 ms until the stalled list request reaches the site, so the cancel hits
    // mid-request.
    QVERIFY(QCoro::waitFor(waitUntil(10000, listAsked)));
    QVERIFY(f.feedback.running());
    QVERIFY(f.state.Downloading);

    f.feedback.cancelFetch();
    QVERIFY(!QCoro::waitFor(std::move(fetch)));
    QCOMPARE(f.port.feedback.last(), QStringLiteral("Transaction Download Cancelled...."));
    QVERIFY(f.opLogLines().contains(QStringLiteral("Getting Feedback Transactions Cancelled")));
    QVERIFY(!f.feedback.running());
    // Two changes: running on at the start, off after the cancel.
    QCOMPARE(running.size(), 2);
    const HttpResult otherResult = QCoro::waitFor(std::move(other));
    QVERIFY(otherResult.ok);
    // The other exchange ends normally, so the cancel stops only the fetch.
    QVERIFY(!otherResult.cancelled);
    QVERIFY(!f.state.Downloading);
}

void TestFeedback::nothingStartsBesideADownload()
{
    Fixture f;
    f.transaction(QStringLiteral("sam|1001|Lamp"), QStringLiteral("71"));
    QVERIFY(f.fetch());
    // The site's request count is kept so the loop can show that no request was sent while busy.
    const qsizetype requests = f.site.log().size();
    // Each busy flag on its own blocks both fetch and leave, and is cleared again before the next.
    for (BusyState *flag : {&f.state.Downloading, &f.state.UpdatingItems}) {
        *flag = true;
        QVERIFY(!f.fetch());
        QCOMPARE(f.port.feedback.last(), QStringLiteral("Busy, Download In Progress...."));
        QCOMPARE(f.leave(), Result::Busy);
        *flag = false;
    }
    QCOMPARE(f.site.log().size(), requests);
    // The table from the first fetch is untouched.
    QCOMPARE(f.feedback.count(), 1);
}

void TestFeedback::transportIsHttpsButForLoopback_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("flags");

    QTest::newRow("the site's default") << "feedback.ebay.com" << HttpFlags::Secure;
    QTest::newRow("plain http to another computer") << "http://feedback.example.com" << HttpFlags::Secure;
    QTest::newRow("plain http on loopback") << "http://127.0.0.1:40006" << 0;
    QTest::newRow("localhost") << "http://localhost:40006" << 0;
    QTest::newRow("IPv6 loopback") << "http://[::1]:40006" << 0;
    QTest::newRow("https on loopback") << "https://127.0.0.1:40006" << HttpFlags::Secure;
}

void TestFeedback::transportIsHttpsButForLoopback()
{
    QFETCH(QString, host);
    QFETCH(int, flags);
    Profile<> p;
    p.settings.setValue(QStringLiteral("Hosts"), SiteHosts::settingKey(SiteHosts::Feedback), host);
    // transportFlags is static and reads the host only from the settings, so no site or fixture is
    // needed.
    QCOMPARE(Feedback::transportFlags(p.settings), flags);
}

QTEST_GUILESS_MAIN(TestFeedback)
#include "tst_feedback.moc"
