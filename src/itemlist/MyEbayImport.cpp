/*
 * Runs the command that adds items from one of the member's four lists, as a coroutine. It signs
 * in, reads the list page by page through fetchPage and gathers item numbers with collectNumbers.
 * It then asks the user with a summary and adds each number not yet listed through the ItemAdder.
 * State lives in AppState flags: UpdatingItems is held from before the sign-in to the end, and
 * AddingItems during the adds. When a run ends after sign-in with the object still alive, endRun
 * clears both, together with CancelDownload. After each co_await, a QPointer checks that the
 * object still exists before anything of it is used.
 */
#include "itemlist/MyEbayImport.h"

#include "common/AppState.h"
#include "common/CrLf.h"
#include "common/DebugDump.h"
#include "common/SystemInfo.h"
#include "common/UrlEncode.h"
#include "common/WindowPort.h"
#include "core/AddItem.h"
#include "core/ItemList.h"
#include "itemlist/Categories.h"
#include "net/HttpExchange.h"
#include "net/SignIn.h"
#include "net/SignInPage.h"
#include "net/SiteHosts.h"

#include <QPointer>

// Indexed by MnuSubAMEI_Click's Index, so the order matters there: Index 2 is the entry whose
// question also shows the period and amount lines.
const MyEbayImport::List MyEbayImport::Lists[4] = {
    {QStringLiteral("I'm Bidding On"), QStringLiteral("MEBI:IT"), QStringLiteral("MyeBayBidding")},
    {QStringLiteral("I'm Selling"), QStringLiteral("MESE:IT"), QStringLiteral("MyeBaySelling")},
    {QStringLiteral("I've Sold"), QStringLiteral("MESO:IT"), QStringLiteral("MyeBaySold")},
    {QStringLiteral("I'm Watching"), QStringLiteral("MEWA:IT"), QStringLiteral("MyeBayWatching")},
};
const QString MyEbayImport::CancelledText = QStringLiteral("Add My eBay Items Cancelled....");
const QString MyEbayImport::CompletedText = QStringLiteral("Add My eBay Items Completed....");

namespace {
// A list spread over more pages than this is read no further.
constexpr int MaxPages = 100;

QString withoutControls(const QString &text)
{
    // Drops every character below code 32 (tabs, line breaks and other controls) and keeps spaces.
    QString out;
    for (const QChar c : text)
        if (c.unicode() >= 32)
            out.append(c);
    return out;
}

// The text from the tag that closes at gt up to the next tag, control characters left out; "" when no
// tag follows.
QString textAfterTag(const QString &PgTxt, qsizetype gt)
{
    // gt is the position of the '>' that ends the tag. With "<b>abc</b>" and gt 2, lt is 6 and
    // mid(3, 3) gives "abc".
    const qsizetype lt = PgTxt.indexOf(QLatin1Char('<'), gt);
    if (lt < 0)
        return {};
    return withoutControls(PgTxt.mid(gt + 1, lt - gt - 1));
}

// The address of the page after this one, "" on the last.
QString nextPageLink(const QString &html)
{
    // The page's last ">Next</a>" is used, and the href is searched backwards from it, so the link
    // taken is the one whose text is Next; start skips the six characters of href=".
    const qsizetype a = html.lastIndexOf(QLatin1String(">Next</a>"), -1, Qt::CaseInsensitive);
    if (a < 0)
        return {};
    const qsizetype href = html.lastIndexOf(QLatin1String("href=\""), a, Qt::CaseInsensitive);
    if (href < 0)
        return {};
    const qsizetype start = href + 6;
    const qsizetype end = html.indexOf(QLatin1Char('"'), start);
    // An empty href value, or one with no closing quote, gives "".
    return end > start ? html.mid(start, end - start) : QString();
}
} // namespace

MyEbayImport::MyEbayImport(AppState &state, ItemList &items, HttpExchange &http, SignIn &signIn, ItemAdder &adder,
                           Categories &categories, Questions &questions)
    : m_state(state), m_items(items), m_http(http), m_signIn(signIn), m_adder(adder), m_categories(categories),
      m_questions(questions)
{
}

QStringList MyEbayImport::collectNumbers(const QString &html, const QString &marker)
{
    QStringList out;
    qsizetype from = 0;
    while (true) {
        // from moves one past each marker, so the same marker is not counted twice.
        const qsizetype m = html.indexOf(marker, from, Qt::CaseInsensitive);
        if (m < 0)
            break;
        from = m + 1;
        // The number is read backwards from the marker, so two markers after one "Item=" both
        // yield that item's digits.
        const qsizetype item = html.lastIndexOf(QLatin1String("Item="), m, Qt::CaseInsensitive);
        // The search stops at the first marker with no "Item=" anywhere before it.
        if (item < 0)
            break;
        qsizetype p = item + 5;
        // A non-digit after "Item=" is accepted only if it is a carriage return; then two
        // characters are skipped as a CR LF. Any other character skips this marker.
        if (p < html.size() && !html.at(p).isDigit()) {
            if (html.at(p) != QLatin1Char('\r'))
                continue;
            p += 2;
        }
        QString digits;
        while (p < html.size() && html.at(p) >= QLatin1Char('0') && html.at(p) <= QLatin1Char('9'))
            digits.append(html.at(p++));
        // digits can be empty, and the empty entry is still appended; the add loop passes over
        // empty numbers.
        out.append(digits);
    }
    return out;
}

QString MyEbayImport::GetSoldPeriod(const QString &PgTxt)
{
    // Finds the "Period:" label, then the first selected option after it, and returns that
    // option's text; "" when any step finds nothing.
    qsizetype p = PgTxt.indexOf(QLatin1String("Period:"), 0, Qt::CaseInsensitive);
    if (p < 0)
        return {};
    p = PgTxt.indexOf(QLatin1String("selected=\"true"), p, Qt::CaseInsensitive);
    if (p < 0)
        return {};
    const qsizetype gt = PgTxt.indexOf(QLatin1Char('>'), p);
    if (gt < 0)
        return {};
    return textAfterTag(PgTxt, gt);
}

QString MyEbayImport::GetSoldAmt(const QString &PgTxt)
{
    const qsizetype a = PgTxt.indexOf(QLatin1String("Amount:"), 0, Qt::CaseInsensitive);
    if (a < 0)
        return {};
    // The pattern "0.00" is searched through Find_Pattern from just past the label's first
    // character; a result of 0 or less means no amount. The text is then taken from the tag
    // closing before the match up to the next tag.
    int start = int(a) + 1;
    const int p = Find_Pattern(start, PgTxt, QStringLiteral("0.00"));
    if (p <= 0)
        return {};
    const qsizetype gt = PgTxt.lastIndexOf(QLatin1Char('>'), p - 1);
    if (gt < 0)
        return {};
    return textAfterTag(PgTxt, gt);
}

void MyEbayImport::endRun()
{
    // CancelDownload is cleared too, so a cancel does not carry into the next command.
    m_state.AddingItems = false;
    m_state.UpdatingItems = false;
    m_state.CancelDownload = false;
}

QCoro::Task<QString> MyEbayImport::fetchPage(QString url, bool &signInFailed)
{
    const QPointer<MyEbayImport> self(this);
    // At most two fetches. A sign-in page on the first causes one more sign-in and a second fetch.
    // A sign-in page on the second, a cancel, or a failed sign-in sets signInFailed and yields "".
    for (int attempt = 0; attempt < 2; ++attempt) {
        HttpRequest request;
        request.url = url;
        request.UserID = m_state.UserID;
        // The user's cancel of the run stops the fetch; a bid exchange is never in this group.
        request.cancelGroup = CancelGroup::Download;
        const HttpResult page = co_await m_http.Http_Request(request);
        if (!self)
            co_return QString();
        // The sign-in page in any of its forms: read as a list it would be an empty one.
        if (!isSignInPage(page.PageHTML, SiteHosts(&m_state.settings).host(SiteHosts::SignIn)))
            co_return page.PageHTML;
        if (attempt == 1 || m_state.CancelDownload)
            break;
        // A lapsed session: one more sign-in, then the page again.
        m_state.log(QStringLiteral("My eBay answered with the sign-in page - signing in again"));
        const SignInResult again = co_await m_signIn.SignIn_User(m_state.UserID);
        if (!self)
            co_return QString();
        if (!again)
            break;
    }
    signInFailed = true;
    co_return QString();
}

QCoro::Task<int> MyEbayImport::MnuSubAMEI_Click(int Index)
{
    // While a download or refresh runs the command is refused with 0, just as for an Index outside
    // 0 to 3.
    if (m_state.Downloading || m_state.UpdatingItems) {
        m_state.status(QStringLiteral("Busy, Download In Progress..."));
        co_return 0;
    }
    if (Index < 0 || Index > 3)
        co_return 0;
    const List &list = Lists[Index];
    // Set before the sign-in so busy checks and the refresh button's cancel see the run from here
    // on; a failed sign-in clears it again.
    m_state.UpdatingItems = true;
    const QPointer<MyEbayImport> self(this);
    const SignInResult signedIn = co_await m_signIn.SignIn_User(m_state.UserID);
    if (!self)
        co_return 0;
    if (!signedIn) {
        m_state.UpdatingItems = false;
        co_return 0;
    }

    const SiteHosts hosts(&m_state.settings);
    // The user ID is URL-encoded into the query; list.page chooses which list the page shows.
    QString url = hosts.host(SiteHosts::Member) + QStringLiteral("/ws/eBayISAPI.dll?MyeBay&LogUID=")
                  + URL_Encode(m_state.UserID) + QStringLiteral("&CurrentPage=") + list.page
                  + QStringLiteral("&ssPageName=STRK:ME:LNLK");
    QStringList found;
    QString firstPage;
    // Stops after MaxPages pages or when a page has no Next link that can be followed.
    for (int page = 1; page <= MaxPages && !url.isEmpty(); ++page) {
        m_state.status(QStringLiteral("Checking 'My eBay' for Items ") + list.name
                       + (page > 1 ? QStringLiteral(", page ") + QString::number(page) : QString()) + QStringLiteral("..."));
        bool signInFailed = false;
        const QString html = co_await fetchPage(url, signInFailed);
        // Gone meanwhile (with the program's end): nothing of it is touched, and no question is asked.
        if (!self)
            co_return 0;
        // Checked before signInFailed, so a cancel made during the second sign-in is reported as
        // cancelled.
        if (m_state.CancelDownload) {
            m_state.status(CancelledText);
            endRun();
            co_return 0;
        }
        if (signInFailed) {
            m_state.status(QStringLiteral("Add My eBay Items Failed - the site asks for a sign-in...."));
            endRun();
            co_return 0;
        }
        // An empty first page ends the run with no message; an empty later page keeps what earlier
        // pages found and goes on to the question.
        if (html.isEmpty()) {
            if (page == 1) {
                endRun();
                co_return 0;
            }
            break;
        }
        if (m_state.DebugMode)
            Save_Debug_Page(m_state, html, QStringLiteral("HTMLMyeBay"));
        // Only the first page is kept, for the sold period and amount.
        if (page == 1)
            firstPage = html;
        found += collectNumbers(html, list.marker);
        // The next page is on the member host as well; anything else is not followed.
        const QString next = nextPageLink(html);
        // Only a link beginning with '/' is followed, prefixed with the member host; an absolute
        // or missing link leaves url empty and ends the loop.
        url = next.startsWith(QLatin1Char('/')) ? hosts.host(SiteHosts::Member) + next : QString();
    }

    int listed = 0;
    // indexOf above 0 means the number is already listed, and duplicates count each time: 5 found
    // with 2 listed gives "New Items = 3".
    for (const QString &n : found)
        listed += m_items.indexOf(n) > 0;
    QString text = QStringLiteral("Items ") + list.name + QStringLiteral(" = ") + QString::number(found.size()) + CrLf;
    if (Index == 2)
        text += QStringLiteral("Period = ") + GetSoldPeriod(firstPage) + CrLf + QStringLiteral("Total Amount = ")
                + GetSoldAmt(firstPage) + CrLf;
    text += QStringLiteral("New Items = ") + QString::number(found.size() - listed) + CrLf
            + QStringLiteral("Current Category = ") + m_categories.currentName() + CrLf + CrLf
            + QStringLiteral("Add New Items?");
    // Cancel in the question ends the run with nothing added.
    if (!m_questions.askOkCancel(text, QStringLiteral("Add Items ") + list.name, Questions::OkCancelIcon::Question)) {
        endRun();
        co_return 0;
    }

    m_state.AddingItems = true;
    int added = 0;
    for (int k = 0; k < found.size(); ++k) {
        const QString &n = found.at(k);
        // Asked again now: a number met twice is added once, and an item added meanwhile is kept.
        if (!n.isEmpty() && m_items.indexOf(n) < 1) {
            // added grows only when ItemCount rose, so an add that failed or was refused is not
            // counted.
            const int before = m_items.ItemCount();
            co_await m_adder.Add_Auction_Item(n);
            if (!self)
                co_return added;
            added += m_items.ItemCount() > before;
        }
        // Either cancel ends the run: the refresh button's, or a right click on the tray icon, which
        // clears AddingItems as it does for a group add.
        if (m_state.CancelDownload || !m_state.AddingItems) {
            m_state.status(CancelledText);
            endRun();
            co_return added;
        }
    }
    // Reached only when every number was tried without a cancel.
    m_state.status(CompletedText);
    endRun();
    co_return added;
}
