/*
 * Simulates the two-step bid form on the "bid" host. A MakeBid POST without a key is validated and
 * answered with a confirmation page whose hidden key and uiid are recorded. A POST carrying a key
 * or mode is checked against that record and the password before ProxyBidding::placeBid changes
 * the auction. A single State, shared through a shared_ptr by the route and both control commands,
 * holds the issued keys, the placement log and the forced answers set by "bidpages", which can
 * replace the normal page for a set number of requests.
 */
#include "sandbox/BidPages.h"

#include "sandbox/Auctions.h"
#include "sandbox/Members.h"
#include "sandbox/ProxyBidding.h"
#include "sandbox/Site.h"

#include <QHash>
#include <QJsonObject>
#include <QRandomGenerator>

#include <memory>

namespace sandbox::BidPages {

namespace {
// Shapes of the hidden key and uiid inputs on the confirmation page: unquoted, quoted with stray
// spaces, behind a decoy field, without uiid, or without key.
enum class Inputs { Unquoted, Quoted, Decoy, NoUiid, NoKey };
// Answers that can be forced in place of the normal handling: sign-in page, adult page, empty page
// or busy page.
enum class Variant { Normal, SignIn, Adult, Empty, Unknown };

// A key the validation handed out, and what it was handed out for.
struct Issued
{
    // Stored lower case so placement matches the member without regard to case.
    QString member; // lower case
    QString item;
    // Empty when the inputs omit the uiid.
    QString uiid;
};

struct State
{
    Inputs inputs = Inputs::Unquoted;
    Variant validate = Variant::Normal;
    // How many requests the forced validate answer lasts; -1 or 0 keeps it until changed.
    int validateTimes = -1;
    Variant place = Variant::Normal;
    int placeTimes = -1;
    // Issued keys by key text, filled by confirmPage and looked up by placement.
    QHash<QString, Issued> keys;
    // One object per placement request, appended by placement in arrival order.
    QJsonArray placements;
    // How the sign-in page looks: the markup of its head, and a line of its body that quotes some
    // other page (the site's sign-in page may tease with a phrase of the page it stands for).
    QString signInHead = QStringLiteral("<title>Sign In</title>");
    QString signInTeaser;
};

// The variant for this request, counting its uses down.
Variant take(Variant &variant, int &times)
{
    const Variant v = variant;
    // Counts down only a forced variant with a positive count: SignIn with times 2 answers SignIn
    // twice, the second call reaching 0 and restoring Normal.
    if (v != Variant::Normal && times > 0 && --times == 0)
        variant = Variant::Normal;
    return v;
}

QByteArray page(const QString &title, const QString &body)
{
    // toLatin1 turns characters outside Latin-1 into '?'.
    return (QStringLiteral("<html><head><title>") + title + QStringLiteral("</title></head>\r\n<body>\r\n") + body
            + QStringLiteral("\r\n</body></html>"))
        .toLatin1();
}

Response signInPage(const State &state)
{
    // The teaser paragraph appears only when one has been configured.
    const QString teaser = state.signInTeaser.isEmpty() ? QString() : QStringLiteral("<p>") + state.signInTeaser
                                                                          + QStringLiteral("</p>\r\n");
    return Response::html((QStringLiteral("<html><head>") + state.signInHead + QStringLiteral("</head>\r\n<body>\r\n")
                           + QStringLiteral("<h1>Sign In</h1>\r\n<p>Please sign in to continue.</p>\r\n") + teaser
                           + QStringLiteral("<form method=\"post\" action=\"/ws/eBayISAPI.dll?SignIn\">\r\n"
                                            "<p>User ID: <input type=\"text\" name=\"userid\"></p>\r\n"
                                            "<p>Password: <input type=\"password\" name=\"pass\"></p>\r\n"
                                            "<p><input type=\"submit\" value=\"Sign In Securely\"></p>\r\n</form>")
                           + QStringLiteral("\r\n</body></html>"))
                              .toLatin1());
}

Response adultPage()
{
    return Response::html(page(QStringLiteral("Adult Login"),
                               QStringLiteral("<h1>Mature Audiences</h1>\r\n<p>This item is listed in a category "
                                              "for adults only. Please sign in to view it.</p>")));
}

Response errorPage(const QString &why)
{
    return Response::html(page(QStringLiteral("eBay - Bid Error"),
                               QStringLiteral("<h1>There is a problem with your bid</h1>\r\n<p>") + why
                                   + QStringLiteral("</p>")));
}

Response invalidItem()
{
    return Response::html(page(QStringLiteral("eBay - Invalid Item"),
                               QStringLiteral("<p>The item you requested is invalid, or is no longer in our "
                                              "database.</p>")));
}

Response endedPage(const Auction &a)
{
    return Response::html(page(QStringLiteral("eBay - Bidding Closed"),
                               QStringLiteral("<h1>") + QLatin1String(EndedText) + QStringLiteral("</h1>\r\n<p>")
                                   + a.title + QStringLiteral(" (item ") + a.item
                                   + QStringLiteral(")</p>\r\n<p>Bidding on this item has closed.</p>")));
}

Response tooLow(const Auction &a, Cents minimum)
{
    return Response::html(page(QStringLiteral("eBay - Bid Too Low"),
                               QStringLiteral("<h1>There is a problem with your bid</h1>\r\n<p>")
                                   + QLatin1String(MinimumText) + QLatin1Char(' ') + Auctions::moneyText(a, minimum)
                                   + QStringLiteral(". Please enter a higher maximum bid.</p>")));
}

// The answer of a bid the proxy could not take.
Response refused(const Auction &a, const BidResult &r)
{
    // Any other kind, the successful ones included, falls to a generic error.
    switch (r.kind) {
    case BidResult::Kind::Ended: return endedPage(a);
    case BidResult::Kind::TooLow: return tooLow(a, r.minimum);
    case BidResult::Kind::NotBiddable:
        return errorPage(QStringLiteral("This item can not be bid on. Please use Buy It Now or the Dutch auction form."));
    case BidResult::Kind::BadQuantity: return errorPage(QStringLiteral("The quantity you entered is not valid."));
    default: return errorPage(QStringLiteral("Please try again."));
    }
}

QString token(const char *prefix)
{
    quint32 words[3];
    // Twelve random bytes from the system generator, hex-encoded in upper case, give 24 hex digits
    // after the prefix.
    QRandomGenerator::system()->fillRange(words);
    return QLatin1String(prefix)
           + QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex().toUpper());
}

QString hiddenInputs(Inputs inputs, const QString &key, const QString &uiid)
{
    switch (inputs) {
    case Inputs::Unquoted:
        return QStringLiteral("<input type=hidden name=key value=") + key
               + QStringLiteral(">\r\n<input type=hidden name=uiid value=") + uiid + QStringLiteral(">\r\n");
    case Inputs::Quoted:
        // Spaces around "=" and inside the quotes mean a reader must trim the value to match the
        // stored key.
        return QStringLiteral("<input type=\"hidden\" name=\"key\" value = \" ") + key
               + QStringLiteral(" \">\r\n<input type=\"hidden\" name=\"uiid\" value=\"") + uiid
               + QStringLiteral("\">\r\n");
    case Inputs::Decoy:
        // A visible field whose name starts with "key" comes first, ahead of the real hidden key.
        return QStringLiteral("<input type=\"text\" name=\"keyword\" value=\"DECOY\">\r\n"
                              "<input type=\"hidden\" name=\"key\" value=\"")
               + key + QStringLiteral("\">\r\n<input type=\"hidden\" name=\"uiid\" value=\"") + uiid
               + QStringLiteral("\">\r\n");
    case Inputs::NoUiid: return QStringLiteral("<input type=hidden name=key value=") + key + QStringLiteral(">\r\n");
    case Inputs::NoKey: return {};
    }
    return {};
}

Response confirmPage(State &state, const Auction &a, const QString &member, Cents maxBid, int quantity)
{
    QString key = token("K");
    QString uiid = token("U");
    // With NoUiid the recorded uiid is empty, so placement matches only when its uiid parameter is
    // empty too.
    if (state.inputs == Inputs::NoUiid)
        uiid.clear();
    // With NoKey nothing is recorded, so every placement from this page fails the key check.
    if (state.inputs != Inputs::NoKey)
        state.keys.insert(key, Issued{member.toLower(), a.item, uiid});
    // A GET search form precedes the bid form, so a reader must pick the form holding MakeBid
    // rather than the first one.
    QString body = QStringLiteral("<form method=\"get\" action=\"/ws/eBayISAPI.dll\">"
                                  "<input type=\"hidden\" name=\"MfcISAPICommand\" value=\"GetResult\">"
                                  "<p>Search: <input type=\"text\" name=\"query\" value=\"\"></p></form>\r\n");
    body += QStringLiteral("<h1>Review and confirm your bid</h1>\r\n<p>") + a.title + QStringLiteral(" (item ")
            + a.item + QStringLiteral(")</p>\r\n<p>Current bid: ") + Auctions::moneyText(a, a.price)
            + QStringLiteral("</p>\r\n<p>Your maximum bid: ") + Auctions::moneyText(a, maxBid)
            + QStringLiteral("</p>\r\n<p>Quantity: ")
            + QString::number(quantity) + QStringLiteral("</p>\r\n<form method=\"post\" action=\"/ws/eBayISAPI.dll\">\r\n"
                                                         "<input type=hidden name=MfcISAPICommand value=MakeBid>\r\n");
    body += hiddenInputs(state.inputs, key, uiid);
    // The maximum bid is echoed with thousands separators, which parseAmount strips on placement.
    body += QStringLiteral("<input type=hidden name=maxbid value=") + Auctions::amountText(maxBid, a.wholeAmounts())
            + QStringLiteral(">\r\n<p>Password: <input type=password name=pass></p>\r\n"
                             "<input type=submit value=\"Confirm Bid\">\r\n</form>");
    return Response::html(page(QStringLiteral("eBay - Review and Confirm Bid"), body));
}

Response placedPage(const Auction &a, const BidResult &r, Cents maxBid)
{
    QString body;
    // Any result other than HighBidder shows the outbid text; refusals are answered by the caller
    // instead.
    if (r.kind == BidResult::Kind::HighBidder)
        body = QStringLiteral("<h1>Bid Confirmation</h1>\r\n<p>") + QLatin1String(HighBidderText)
               + QStringLiteral(" for this item.</p>\r\n");
    else
        body = QStringLiteral("<h1>Bid Confirmation</h1>\r\n<p>") + QLatin1String(OutbidText)
               + QStringLiteral(".</p>\r\n");
    body += QStringLiteral("<p>Current bid: ") + Auctions::moneyText(a, a.price)
            + QStringLiteral("</p>\r\n<p>Your maximum bid: ") + Auctions::moneyText(a, maxBid)
            + QStringLiteral("</p>\r\n<p>") + a.title + QStringLiteral(" (item ") + a.item
            + QStringLiteral(")</p>");
    return Response::html(page(QStringLiteral("eBay - Bid Confirmation"), body));
}

// Whether the request carries a session of its member ("user").
bool signedIn(Members &members, const Request &r)
{
    // The session cookie must belong to the member named in "user", compared without regard to
    // case.
    const std::optional<QString> who = members.memberForCookies(r);
    return who && who->compare(QString::fromLatin1(r.param("user")), Qt::CaseInsensitive) == 0;
}

Response validation(Auctions &auctions, Members &members, State &state, const Request &r)
{
    // A forced answer takes precedence over every check and uses up one of its counted requests.
    switch (take(state.validate, state.validateTimes)) {
    case Variant::SignIn: return signInPage(state);
    case Variant::Adult: return adultPage();
    case Variant::Empty: return Response::html({});
    case Variant::Unknown:
        return Response::html(page(QStringLiteral("eBay - System Busy"),
                                   QStringLiteral("<p>We are sorry, the system is busy. Please try again.</p>")));
    case Variant::Normal: break;
    }
    if (!signedIn(members, r))
        return signInPage(state);
    const Auction *a = auctions.find(QString::fromLatin1(r.param("item")));
    if (!a)
        return invalidItem();
    if (a->adult && !members.adultForCookies(r))
        return adultPage();
    const QString member = QString::fromLatin1(r.param("user"));
    const Cents maxBid = Auctions::parseAmount(QString::fromLatin1(r.param("maxbid")));
    bool qtyOk = false;
    // An unreadable quantity is passed on as 0, leaving ProxyBidding::check to judge it.
    const int quantity = QString::fromLatin1(r.param("quant")).trimmed().toInt(&qtyOk);
    if (maxBid < 0)
        return errorPage(QStringLiteral("The maximum bid you entered is not a valid amount."));
    // check gets the stored auction as const, so validation changes nothing; only HighBidder or
    // Outbid lead to the confirmation page.
    const BidResult check = ProxyBidding::check(*a, member, maxBid, qtyOk ? quantity : 0, auctions.nowMs());
    if (check.kind != BidResult::Kind::HighBidder && check.kind != BidResult::Kind::Outbid)
        return refused(*a, check);
    return confirmPage(state, *a, member, maxBid, quantity);
}

Response placement(Auctions &auctions, Members &members, State &state, const Request &r)
{
    const QString item = QString::fromLatin1(r.param("item"));
    const QString member = QString::fromLatin1(r.param("user"));
    const Cents maxBid = Auctions::parseAmount(QString::fromLatin1(r.param("maxbid")));
    // The raw maxbid text and arrival time are logged even when the request later fails; endMs is
    // added only for a known item.
    QJsonObject seen{{QLatin1String("item"), item},
                     {QLatin1String("user"), member},
                     {QLatin1String("maxBid"), QString::fromLatin1(r.param("maxbid"))},
                     {QLatin1String("arrivalUs"), double(r.arrivalUs)}};
    const Auction *found = auctions.find(item);
    if (found)
        seen.insert(QLatin1String("endMs"), double(found->endMs));
    // Every return goes through done, so each placement request is logged once with its outcome.
    const auto done = [&](const QString &result, Response answer) {
        seen.insert(QLatin1String("result"), result);
        state.placements.append(seen);
        return answer;
    };

    switch (take(state.place, state.placeTimes)) {
    case Variant::SignIn: return done(QStringLiteral("sign in"), signInPage(state));
    case Variant::Empty: return done(QStringLiteral("empty"), Response::html({}));
    case Variant::Unknown:
    // configure refuses "adult" for placement, and here it would be answered like Unknown.
    case Variant::Adult:
        return done(QStringLiteral("unknown"),
                    Response::html(page(QStringLiteral("eBay - System Busy"),
                                        QStringLiteral("<p>We are sorry, the system is busy. Please try again.</p>"))));
    case Variant::Normal: break;
    }
    // Both the session cookie and the password must match the member before the item is looked up.
    if (!signedIn(members, r) || !members.checkPassword(member, QString::fromLatin1(r.param("pass"))))
        return done(QStringLiteral("sign in"), signInPage(state));
    Auction *a = auctions.find(item);
    if (!a)
        return done(QStringLiteral("invalid item"), invalidItem());
    const auto issued = state.keys.constFind(QString::fromLatin1(r.param("key")));
    // The key must have been issued to this member for this item with the same uiid; a key from
    // another item's confirmation page fails here.
    if (issued == state.keys.constEnd() || issued->member != member.toLower() || issued->item != a->item
        || issued->uiid != QString::fromLatin1(r.param("uiid")))
        return done(QStringLiteral("bad key"), errorPage(QStringLiteral("Your bid could not be confirmed. Please "
                                                                        "review your bid and try again.")));
    bool qtyOk = false;
    const int quantity = QString::fromLatin1(r.param("quant")).trimmed().toInt(&qtyOk);
    if (maxBid < 0)
        return done(QStringLiteral("bad amount"), errorPage(QStringLiteral("The maximum bid is not a valid amount.")));
    // The result kind's text is logged; only HighBidder and Outbid get the confirmation page.
    const BidResult result = ProxyBidding::placeBid(*a, member, maxBid, qtyOk ? quantity : 0, auctions.nowMs());
    if (result.kind != BidResult::Kind::HighBidder && result.kind != BidResult::Kind::Outbid)
        return done(ProxyBidding::kindText(result.kind), refused(*a, result));
    return done(ProxyBidding::kindText(result.kind), placedPage(*a, result, maxBid));
}

QJsonObject configure(State &state, const QJsonObject &o)
{
    QJsonObject out;
    const auto bad = [&](const QString &what) {
        out.insert(QLatin1String("ok"), false);
        out.insert(QLatin1String("error"), what);
        return out;
    };
    // Reset runs before the other keys are applied, so one command can reset and reconfigure;
    // issued keys and placements are kept.
    if (o.value(QLatin1String("reset")).toBool()) {
        state.signInHead = State().signInHead;
        state.signInTeaser.clear();
        state.inputs = Inputs::Unquoted;
        state.validate = state.place = Variant::Normal;
        state.validateTimes = state.placeTimes = -1;
    }
    // One count serves both validate and place; absent means -1, lasting until changed.
    const int times = o.value(QLatin1String("times")).toInt(-1);
    if (o.contains(QLatin1String("signInHead")))
        state.signInHead = o.value(QLatin1String("signInHead")).toString();
    if (o.contains(QLatin1String("signInTeaser")))
        state.signInTeaser = o.value(QLatin1String("signInTeaser")).toString();
    if (o.contains(QLatin1String("inputs"))) {
        static const QHash<QString, Inputs> names = {{QStringLiteral("unquoted"), Inputs::Unquoted},
                                                     {QStringLiteral("quoted"), Inputs::Quoted},
                                                     {QStringLiteral("decoy"), Inputs::Decoy},
                                                     {QStringLiteral("nouiid"), Inputs::NoUiid},
                                                     {QStringLiteral("nokey"), Inputs::NoKey}};
        const QString name = o.value(QLatin1String("inputs")).toString();
        // An error returns at once with ok false, but settings applied earlier in the same command
        // stay applied; success returns an empty object.
        if (!names.contains(name))
            return bad(QStringLiteral("unknown inputs: ") + name);
        state.inputs = names.value(name);
    }
    static const QHash<QString, Variant> variants = {{QStringLiteral("normal"), Variant::Normal},
                                                     {QStringLiteral("signin"), Variant::SignIn},
                                                     {QStringLiteral("adult"), Variant::Adult},
                                                     {QStringLiteral("empty"), Variant::Empty},
                                                     {QStringLiteral("unknown"), Variant::Unknown}};
    if (o.contains(QLatin1String("validate"))) {
        const QString name = o.value(QLatin1String("validate")).toString();
        if (!variants.contains(name))
            return bad(QStringLiteral("unknown answer: ") + name);
        state.validate = variants.value(name);
        state.validateTimes = times;
    }
    if (o.contains(QLatin1String("place"))) {
        const QString name = o.value(QLatin1String("place")).toString();
        // "adult" is refused as a placement answer.
        if (!variants.contains(name) || name == QLatin1String("adult"))
            return bad(QStringLiteral("unknown answer: ") + name);
        state.place = variants.value(name);
        state.placeTimes = times;
    }
    return out;
}
} // namespace

void install(Site &site)
{
    Auctions &auctions = Auctions::of(site);
    Members &members = Members::of(site);
    // The state is shared by the route and both commands and lives as long as any of them.
    const auto state = std::make_shared<State>();

    site.on(QStringLiteral("bid"), "POST", Path,
            [&auctions, &members, state](const Request &r) -> std::optional<Response> {
                // Other commands posted to this path get no answer here (std::nullopt).
                if (r.param("MfcISAPICommand").compare("MakeBid", Qt::CaseInsensitive) != 0)
                    return std::nullopt;
                // A key or mode parameter marks the second, confirming step; without either the
                // request is a validation.
                if (r.hasParam("key") || r.hasParam("mode"))
                    return placement(auctions, members, *state, r);
                return validation(auctions, members, *state, r);
            });
    site.onCommand(QStringLiteral("bidpages"), [state](const QJsonObject &o) { return configure(*state, o); });
    site.onCommand(QStringLiteral("placements"), [state](const QJsonObject &) {
        return QJsonObject{{QLatin1String("placements"), state->placements}};
    });
    ProxyBidding::install(site);
}

QJsonArray placements(Site &site)
{
    // Goes through the command channel, so it reads the same log a "placements" command returns.
    return site.command(QJsonObject{{QLatin1String("cmd"), QStringLiteral("placements")}})
        .value(QLatin1String("placements"))
        .toArray();
}

} // namespace sandbox::BidPages
