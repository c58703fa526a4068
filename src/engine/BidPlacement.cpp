#include "engine/BidPlacement.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/CrLf.h"
#include "common/SecretCache.h"
#include "common/SettingKeys.h"
#include "common/UrlEncode.h"
#include "core/ItemList.h"
#include "core/RemainingTime.h"
#include "engine/BidValidation.h"
#include "net/CookieJar.h"
#include "net/HttpExchange.h"
#include "net/PasswordStore.h"
#include "net/SignIn.h"
#include "net/SignInPage.h"
#include "net/SiteHosts.h"
#include "pagetext/PageText.h"

#include <QPointer>
#include <QTimer>


namespace {
const QString kOutbid = QStringLiteral("You have been outbid by another bidder");
const QString kCurrentBid = QStringLiteral("Current bid:");
const QString kHighBidder = QStringLiteral("You are the current high bidder");
const QString kEnded = QStringLiteral("Auction ended");
} // namespace

namespace PlacementText {
QString placing(const QString &member, const QString &itemNumber)
{
    return QStringLiteral("Placing Bid for User ") + member + QStringLiteral(" - Item ") + itemNumber;
}
QString noResults(const QString &member, const QString &itemNumber)
{
    return QStringLiteral("Error! No Bid Results Returned! - ") + member + QStringLiteral(" - Item ") + itemNumber;
}
QString placed(const QString &itemNumber)
{
    return QStringLiteral("Bid Placed for Item ") + itemNumber;
}
QString outbid(const QString &currentBidLine)
{
    if (currentBidLine.isEmpty())
        return QStringLiteral("You Have Been Outbid - See Bid Results");
    return QStringLiteral("You Have Been Outbid - ") + currentBidLine + QStringLiteral(" - See Bid Results");
}
QString signInPage(const QString &itemNumber)
{
    return QStringLiteral("Error! Bid Not Accepted - Sign In Page Returned - Item ") + itemNumber
           + QStringLiteral(" - See Bid Results");
}
QString signingInAgain(const QString &itemNumber)
{
    return QStringLiteral("Sign In Page Returned - Signing In Again To Place The Bid - Item ") + itemNumber;
}
QString signInPageNoTime(const QString &itemNumber)
{
    return QStringLiteral("Error! Bid Not Accepted - Sign In Page Returned, No Time Left To Place It Again - Item ")
           + itemNumber + QStringLiteral(" - See Bid Results");
}
QString signInPageSignInFailed(const QString &itemNumber)
{
    return QStringLiteral("Error! Bid Not Accepted - Sign In Page Returned, Sign In Failed - Item ") + itemNumber
           + QStringLiteral(" - See Bid Results");
}
QString unknown(const QString &itemNumber)
{
    return QStringLiteral("Error! Bid Not Confirmed - Unknown Bid Results - Item ") + itemNumber
           + QStringLiteral(" - See Bid Results");
}
} // namespace PlacementText

BidPlacement::BidPlacement(AppState &state, ItemList &items, HttpExchange &http, SignIn &signIn,
                           RemainingTime &remaining)
    : m_state(state)
    , m_items(items)
    , m_http(http)
    , m_signIn(signIn)
    , m_remaining(remaining)
{
    // A delete or an import changes the list as a whole: an armed bid whose item went with it is taken
    // back at once, not at the next scan, which may come after its moment.
    QObject::connect(&m_items, &ItemList::changed, &m_context, [this] { disarmStale(); });
    QObject::connect(&m_items, &ItemList::itemChanged, &m_context, [this] { disarmStale(); });
    // A bid built before its member's password was known (the keyring still answering at start) or
    // before it was changed would go with the old one: such bids are built again.
    QObject::connect(&m_state.secrets, &SecretCache::loadEnded, &m_context, [this] { rebuildLater(); });
    QObject::connect(&m_state.secrets, &SecretCache::stored, &m_context, [this](const QString &section) {
        if (section.compare(Keys::Users.name(), Qt::CaseInsensitive) == 0)
            rebuildLater();
    });
}

BidPlacement::~BidPlacement() = default;

QString BidPlacement::placementForm(const QString &itemNumber, const QString &MyBid, const QString &BidQty,
                                    const QString &BidKey, const QString &BidUiid, const QString &password,
                                    const QString &member)
{
    return QStringLiteral("?MfcISAPICommand=MakeBid") + QStringLiteral("&item=") + encodeReserved(itemNumber.trimmed())
           + QStringLiteral("&maxbid=") + URL_Encode(MyBid) + QStringLiteral("&quant=") + encodeReserved(BidQty)
           + QStringLiteral("&userid=") + QStringLiteral("&key=") + URL_Encode(BidKey)
           + QStringLiteral("&javascriptenabled=1") + QStringLiteral("&uiid=") + URL_Encode(BidUiid)
           + QStringLiteral("&pass=") + URL_Encode(password) + QStringLiteral("&user=") + URL_Encode(member)
           + QStringLiteral("&mode=1");
}

QString BidPlacement::preparedKey(const QString &itemNumber, const QString &member)
{
    return itemNumber + QChar(0) + member;
}

bool BidPlacement::Request::builtFrom(const AuctionItem &item) const
{
    return item.MyBid == MyBid && item.BidQty == BidQty && item.BidKey == BidKey && item.BidUiid == BidUiid;
}

BidPlacement::Request BidPlacement::buildRequest(const AuctionItem &item, const QString &member) const
{
    Request r;
    r.url = SiteHosts(&m_state.settings).host(SiteHosts::Bid) + SiteHosts::BidPath;
    r.form = placementForm(item.ItemNumber, item.MyBid, item.BidQty, item.BidKey, item.BidUiid,
                           Get_User_Password(m_state, member), member);
    r.MyBid = item.MyBid;
    r.BidQty = item.BidQty;
    r.BidKey = item.BidKey;
    r.BidUiid = item.BidUiid;
    return r;
}

void BidPlacement::preparePlacement(const QString &itemNumber, const QString &member)
{
    const int i = m_items.indexOf(itemNumber, member);
    if (i == 0)
        return;
    const AuctionItem &item = std::as_const(m_items)[i];
    const QString key = preparedKey(itemNumber, member);
    const auto kept = m_prepared.constFind(key);
    if (kept != m_prepared.constEnd() && kept->builtFrom(item))
        return;
    const Request request = buildRequest(item, member);
    m_prepared.insert(key, request);
    // Its connection too: at the moment the form only has to be written.
    m_http.prepareSendOnce(request.url);
}

bool BidPlacement::placementPrepared(const QString &itemNumber, const QString &member) const
{
    return m_prepared.contains(preparedKey(itemNumber, member));
}

QCoro::Task<PlacementResult> BidPlacement::Place_Bid(QString itemNumber, QString member)
{
    PlacementResult result;
    const QString &n = itemNumber;

    int i = m_items.indexOf(n, member);
    if (i == 0) {
        m_prepared.remove(preparedKey(n, member));
        co_return result;
    }

    {
        AuctionItem &item = m_items[i];
        // The request built on the scan before, unless the record changed since.
        Request request = m_prepared.take(preparedKey(n, member));
        if (request.url.isEmpty() || !request.builtFrom(item))
            request = buildRequest(item, member);
        item.BidStatus = SnipeStatus::PlacingBid;
        QCoro::Task<HttpResult> sending = send(std::move(request), n, member);
        // Its answer is awaited until it is read, a sign-in and one more placement on the sign-in page
        // included: the end waits for it or names it.
        const QPointer<QObject> alive(&m_context);
        m_reading.append(n);
        const HttpResult answer = co_await std::move(sending);
        result = co_await settle(n, member, answer);
        if (alive)
            m_reading.removeOne(n);
    }
    co_return result;
}

QCoro::Task<HttpResult> BidPlacement::send(Request request, const QString &itemNumber, const QString &member)
{
    // The form (password included) is the body; the address carries the path alone. No cancel of
    // anyone else's may cut this exchange. The exchange starts at once and hands the request to the
    // network before it first waits; the status and the log line come after that.
    QCoro::Task<HttpResult> sending = m_http.Http_Request(request.url, QStringLiteral("POST"), member,
                                                          HttpFlags::FollowRedirects | HttpFlags::ReadBody
                                                              | HttpFlags::SendOnce,
                                                          request.form, CancelGroup::None);
    const QString placing = PlacementText::placing(member, itemNumber);
    m_state.status(placing);
    m_state.log(placing);
    return sending;
}

bool BidPlacement::stillRuns(const QString &n, const QString &member)
{
    const int i = m_items.indexOf(n, member);
    if (i == 0)
        return false;
    const std::optional<qint64> secs = m_remaining.Get_Remaining_Secs(i);
    return !secs || *secs > 0;
}

QCoro::Task<PlacementResult> BidPlacement::settle(QString n, QString member, HttpResult answer)
{
    const QString signInHost = SiteHosts(&m_state.settings).host(SiteHosts::SignIn);
    PlacementResult first = readAnswer(answer.PageHTML, n, member, signInHost);
    if (first.outcome != PlacementResult::Outcome::SignInPage || m_items.indexOf(n, member) == 0)
        co_return finish(n, member, answer, first);
    if (!stillRuns(n, member)) {
        first.text = PlacementText::signInPageNoTime(n);
        co_return finish(n, member, answer, first);
    }

    // The record stays "Placing Bid" meanwhile: the scan takes no step for it and does not close it.
    const QPointer<QObject> alive(&m_context);
    const QString again = PlacementText::signingInAgain(n);
    m_state.status(again);
    m_state.log(again);
    const bool signedIn = (co_await m_signIn.SignIn_User(member, n)).ok;
    if (!alive)
        co_return first;
    if (!signedIn) {
        first.text = PlacementText::signInPageSignInFailed(n);
        co_return finish(n, member, answer, first);
    }
    const int i = m_items.indexOf(n, member);
    if (i == 0)
        co_return finish(n, member, answer, first);
    if (!stillRuns(n, member)) {
        first.text = PlacementText::signInPageNoTime(n);
        co_return finish(n, member, answer, first);
    }

    // Once more, with the record's bid and the password as they stand, on the new session.
    QCoro::Task<HttpResult> sending = send(buildRequest(std::as_const(m_items)[i], member), n, member);
    const HttpResult second = co_await std::move(sending);
    if (!alive)
        co_return first;
    co_return finish(n, member, second, readAnswer(second.PageHTML, n, member, signInHost));
}

PlacementResult BidPlacement::finish(const QString &n, const QString &member, const HttpResult &answer,
                                     PlacementResult result)
{
    // The list may have changed during the wait.
    if (const int i = m_items.indexOf(n, member); i != 0) {
        AuctionItem &placed = m_items[i];
        placed.BidSecs = 0;
        placed.BidStatus = SnipeStatus::BidPlaced;
        result.recordWritten = true;
    }
    saveBidResultsPage(m_state, n, answer.PageHTML);
    if (result.recordWritten)
        m_items.Save_Auction_Items(false);

    if (result.confirmed()) {
        m_state.status(PlacementText::placed(n));
        m_state.log(PlacementText::placed(n));
    }
    m_state.status(result.text);
    m_state.log(result.text);
    return result;
}

// ---- The bid thread ----

BidThread &BidPlacement::bidThreadStarted()
{
    if (!m_thread) {
        m_thread = std::make_unique<BidThread>();
        QObject::connect(m_thread.get(), &BidThread::handedOver, m_thread.get(),
                         [this](const QString &key, qint64 atNs) { onHandedOver(key, atNs); });
        QObject::connect(m_thread.get(), &BidThread::answered, m_thread.get(),
                         [this](const QString &key, const DirectPost::Answer &answer) { onAnswered(key, answer); });
    }
    return *m_thread;
}

qint64 BidPlacement::dueNsOf(qint64 dueMs) const
{
    // A clock that doesn't run in real time (a test's) has no moment on the monotonic clock: such a
    // bid goes when the scan finds it due.
    if (!m_state.clock.realTime())
        return BidThread::Never;
    // The program clock to the nanosecond, read beside the monotonic clock: its whole milliseconds
    // trail it by up to one, and the bid would be aimed that much late. Both run on clocks that are
    // never stepped once the program clock is set, so a step of the system clock moves nothing here.
    const qint64 steady = BidThread::steadyNs();
    const qint64 nowNs = m_state.clock.nowNs();
    return steady + dueMs * 1'000'000 - nowNs;
}

HttpRequest BidPlacement::exchangeOf(const Armed &armed)
{
    HttpRequest r;
    r.url = armed.request.url;
    r.method = QStringLiteral("POST");
    r.UserID = armed.member;
    r.flags = HttpFlags::FollowRedirects | HttpFlags::ReadBody | HttpFlags::SendOnce;
    r.PostData = armed.request.form;
    return r;
}

bool BidPlacement::armPlacement(const QString &itemNumber, const QString &member, qint64 dueMs)
{
    const QString key = preparedKey(itemNumber, member);
    const int i = m_items.indexOf(itemNumber, member);
    if (i == 0 || std::as_const(m_items)[i].BidStatus != SnipeStatus::BidValidated
        || std::as_const(m_items)[i].BidSecs < 1)
        return false;
    const AuctionItem &item = std::as_const(m_items)[i];
    const auto kept = m_armed.constFind(key);
    if (kept != m_armed.constEnd() && kept->handedOver)
        return true;

    // A clock step (the clock setting; the system's own before the clock is first set; a sleep of the
    // machine, which the monotonic clock does not count) moves the due moment on the monotonic clock;
    // a few milliseconds of reckoning between two scans do not.
    constexpr qint64 retimeNs = 20'000'000;
    const qint64 dueNs = dueNsOf(dueMs);
    const QString cookies = m_http.jar().cookieValue(member);
    if (kept != m_armed.constEnd() && !kept->rebuild && kept->request.builtFrom(item) && kept->cookies == cookies
        && kept->dueMs == dueMs && qAbs(kept->dueNs - dueNs) < retimeNs
        && (kept->dueNs == BidThread::Never) == (dueNs == BidThread::Never))
        return true;

    Armed armed;
    armed.itemNumber = itemNumber;
    armed.member = member;
    armed.request = buildRequest(item, member);
    armed.cookies = cookies;
    armed.dueMs = dueMs;
    armed.dueNs = dueNs;
    const std::optional<DirectRequest> direct = m_http.directRequest(exchangeOf(armed));
    // No direct road (any more): the scan places it itself (with the request it prepares), unless the
    // bid thread has already sent it, whose answer then still settles the item.
    if (!direct) {
        if (m_thread && m_thread->disarm(key) == BidThread::Disarm::AlreadySent)
            return true;
        m_armed.remove(key);
        return false;
    }
    BidThread::Bid bid;
    bid.key = key;
    bid.url = direct->url;
    bid.request = direct->bytes;
    bid.dueNs = dueNs;
    bid.idleMs = direct->idleMs;
    bid.maxBytes = direct->maxBytes;
    bid.deadlineMs = direct->deadlineMs;
    if (!bidThreadStarted().arm(std::move(bid)))
        return true; // already on its way
    m_prepared.remove(key);
    m_armed.insert(key, armed);
    return true;
}

bool BidPlacement::placementArmed(const QString &itemNumber, const QString &member) const
{
    return m_armed.contains(preparedKey(itemNumber, member));
}

qint64 BidPlacement::armedDueNs(const QString &itemNumber, const QString &member) const
{
    const auto it = m_armed.constFind(preparedKey(itemNumber, member));
    return it == m_armed.constEnd() ? BidThread::Never : it->dueNs;
}

void BidPlacement::firePlacement(const QString &itemNumber, const QString &member)
{
    if (m_thread)
        m_thread->fireNow(preparedKey(itemNumber, member));
}

BidThread::Disarm BidPlacement::disarmPlacement(const QString &itemNumber, const QString &member)
{
    const QString key = preparedKey(itemNumber, member);
    m_prepared.remove(key);
    if (!m_thread)
        return BidThread::Disarm::NotArmed;
    const BidThread::Disarm d = m_thread->disarm(key);
    if (d != BidThread::Disarm::AlreadySent)
        m_armed.remove(key);
    return d;
}

void BidPlacement::rebuildLater()
{
    // Apart from the store that announced it (a password read can store it in a new form).
    if (m_rebuildDue)
        return;
    m_rebuildDue = true;
    QTimer::singleShot(0, &m_context, [this] {
        m_rebuildDue = false;
        m_prepared.clear();
        QList<Armed> again;
        for (auto it = m_armed.begin(); it != m_armed.end(); ++it) {
            if (it->handedOver)
                continue;
            it->rebuild = true;
            again.append(*it);
        }
        for (const Armed &a : std::as_const(again))
            armPlacement(a.itemNumber, a.member, a.dueMs);
    });
}

void BidPlacement::disarmStale()
{
    QStringList stale;
    for (auto it = m_armed.cbegin(); it != m_armed.cend(); ++it) {
        if (it->handedOver)
            continue;
        const int i = m_items.indexOf(it->itemNumber, it->member);
        // A record whose bid changed under the armed request (an IntelliBid alternative cleared after
        // a win keeps its status) is taken back too; the next scan arms what the record now asks for.
        if (i == 0 || std::as_const(m_items)[i].BidStatus != SnipeStatus::BidValidated
            || std::as_const(m_items)[i].BidSecs < 1 || !it->request.builtFrom(std::as_const(m_items)[i]))
            stale << it.key();
    }
    for (const QString &key : std::as_const(stale)) {
        const Armed a = m_armed.value(key);
        disarmPlacement(a.itemNumber, a.member);
    }
}

void BidPlacement::onHandedOver(const QString &key, qint64 atNs)
{
    const auto it = m_armed.find(key);
    if (it == m_armed.end())
        return;
    it->handedOver = true;
    const QString n = it->itemNumber, member = it->member;
    if (const int i = m_items.indexOf(n, member); i != 0)
        m_items[i].BidStatus = SnipeStatus::PlacingBid;
    // Logged with the moment the request went out, which a stalled main thread may learn much later.
    const qint64 atMs = m_state.nowMs() - (BidThread::steadyNs() - atNs) / 1'000'000;
    const QString placing = PlacementText::placing(member, n);
    m_state.status(placing);
    m_state.logAt(placing, atMs);
    // On disk as "Placing Bid" before its answer comes: a run that ends in the wait never places it
    // again, and its results are still read.
    m_items.Save_Auction_Items(false);
}

QCoro::Task<> BidPlacement::onAnswered(QString key, DirectPost::Answer answer)
{
    const Armed armed = m_armed.take(key);
    if (armed.itemNumber.isEmpty())
        co_return;
    if (!armed.handedOver && answer.sent)
        onHandedOver(key, BidThread::steadyNs());
    HttpRequest r = exchangeOf(armed);
    r.written = std::move(answer);
    // A request that never went out (no connection) is tried once more by the exchange, as any other.
    const QPointer<QObject> alive(&m_context);
    m_reading.append(armed.itemNumber);
    const HttpResult result = co_await m_http.Http_Request(std::move(r));
    co_await settle(armed.itemNumber, armed.member, result);
    if (alive)
        m_reading.removeOne(armed.itemNumber);
}

QStringList BidPlacement::answersAwaited() const
{
    QStringList numbers = m_reading;
    for (const Armed &a : m_armed)
        if (a.handedOver)
            numbers.append(a.itemNumber);
    return numbers;
}

PlacementResult BidPlacement::readAnswer(const QString &page, const QString &itemNumber, const QString &member,
                                         const QString &signInHost)
{
    using Outcome = PlacementResult::Outcome;
    PlacementResult r;
    if (page.isEmpty()) {
        r.outcome = Outcome::NoAnswer;
        r.text = PlacementText::noResults(member, itemNumber);
        return r;
    }
    // The sign-in page comes first: a session that ran out gets the sign-in page, which may well hold
    // a success phrase of its own (a teaser, a quoted earlier bid); that is no confirmed bid. Known by
    // its form as well as its title, whatever the title says around "Sign In".
    if (isSignInPage(page, signInHost)) {
        r.outcome = Outcome::SignInPage;
        r.text = PlacementText::signInPage(itemNumber);
        return r;
    }
    const QString text = PageText::ParseDocument(page);
    const qsizetype outbid = text.indexOf(kOutbid, 0, Qt::CaseInsensitive);
    if (outbid >= 0) {
        r.outcome = Outcome::Outbid;
        QString line;
        const qsizetype p = text.indexOf(kCurrentBid, outbid, Qt::CaseInsensitive);
        if (p >= 0) {
            const qsizetype end = text.indexOf(CrLf, p);
            line = (end < 0 ? text.mid(p) : text.mid(p, end - p));
            while (!line.isEmpty() && line.back().isSpace())
                line.chop(1);
        }
        r.text = PlacementText::outbid(line);
    } else if (text.contains(kHighBidder, Qt::CaseSensitive)) {
        r.outcome = Outcome::HighBidder;
        r.text = PlacementText::HighBidder;
    } else if (text.contains(kEnded, Qt::CaseInsensitive)) {
        r.outcome = Outcome::Ended;
        r.text = PlacementText::Ended;
    } else {
        r.outcome = Outcome::Unknown;
        r.text = PlacementText::unknown(itemNumber);
    }
    return r;
}
