/*
 * Validates one armed bid with the site before it is placed. Validate_Bid signs the member in,
 * posts the form that validationForm builds, and reads the answer's "key" and "uiid" inputs with
 * GetInputValue. A key stores BidValidated with key and uiid in the item. A sign-in or adult-login
 * page gets one repair and a retry, and any other answer goes to failed, which keeps the page,
 * logs the minimum bid or the reason and marks ValidationFailed. After each wait the item is found
 * again by number and member, and an item whose snipe or auction ended meanwhile is left as it
 * was.
 */
#include "engine/BidValidation.h"

#include "common/AppState.h"
#include "common/DebugDump.h"
#include "common/FileWrite.h"
#include "common/IniFile.h"
#include "common/ItemNumber.h"
#include "common/Paths.h"
#include "common/SettingKeys.h"
#include "common/Win1252.h"
#include "common/WindowPort.h"
#include "core/ItemList.h"
#include "core/PageReaders.h"
#include "core/RemainingTime.h"
#include "core/SavedItemPage.h"
#include "net/HttpExchange.h"
#include "net/SignIn.h"
#include "net/SignInPage.h"
#include "net/SiteHosts.h"
#include "pagetext/HtmlTag.h"
#include "pagetext/PageText.h"

#include <QDir>
#include <QElapsedTimer>

namespace {
using HtmlTag::Attribute;
using HtmlTag::attributes;
using HtmlTag::isSpace;

// On a refused validation, the minimum bid amount follows this phrase in the page's plain text.
const QString kMinBidMarker = QStringLiteral("Your bid must be at least");
const QString kEndedMarker = QStringLiteral("Auction ended");

QString minBidOfText(const QString &text, const ReaderValues &values)
{
    // Case-insensitive; the price is read from the character right after the phrase, and "" is
    // returned when the phrase is absent.
    const qsizetype at = text.indexOf(kMinBidMarker, 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    return GetPrice(text, at + kMinBidMarker.size(), false, values).text;
}
} // namespace

// ---- Texts ----

namespace ValidationText {
QString validating(const QString &member, const QString &itemNumber)
{
    return QStringLiteral("Validating Bid for User ") + member + QStringLiteral(" - Item ") + itemNumber;
}
QString noResults(const QString &member, const QString &itemNumber)
{
    return QStringLiteral("Error! No Bid Validation Results Returned! - ") + member + QStringLiteral(" - Item ")
           + itemNumber;
}
QString validated(const QString &itemNumber)
{
    return QStringLiteral("Bid Validated for Item ") + itemNumber;
}
QString validatedLog(const QString &itemNumber, const QString &MyBid)
{
    return validated(itemNumber) + QStringLiteral(" - Bid Amount ") + MyBid;
}
QString failed(const QString &itemNumber)
{
    return QStringLiteral("Bid Validation Failed for Item ") + itemNumber;
}
QString failedMinBid(const QString &itemNumber, const QString &MyBid, const QString &minBid)
{
    return failed(itemNumber) + QStringLiteral(" - Your Bid ") + MyBid + QStringLiteral(" - Minimum Bid ") + minBid;
}
QString noKey(const QString &title)
{
    return QStringLiteral("NBK - ") + title + QStringLiteral(" - Check Bid Results");
}
QString adultRequiredLog(const QString &itemNumber)
{
    return QStringLiteral("Adult Signin Required for this Item. - ") + itemNumber;
}
QString notInTime(const QString &itemNumber)
{
    return QStringLiteral("Error! Bid Not Validated - Auction Ended Before The Answer - Item ") + itemNumber;
}
} // namespace ValidationText

// ---- Readers ----

QString GetInputValue(const QString &SrcText, const QString &ValueName)
{
    static const QString open = QStringLiteral("<input");
    qsizetype at = 0;
    // Each "<input" is tried in turn; the search resumes after the tag name, so a tag that does
    // not match cannot loop forever.
    while ((at = SrcText.indexOf(open, at, Qt::CaseInsensitive)) >= 0) {
        const qsizetype s = at + open.size();
        at = s;
        // "<inputs" or the like is another element.
        if (s < SrcText.size() && !isSpace(SrcText[s]) && SrcText[s] != QLatin1Char('>')
            && SrcText[s] != QLatin1Char('/'))
            continue;
        // An unterminated tag ends the search, since nothing after it can be a whole element.
        const qsizetype e = SrcText.indexOf(QLatin1Char('>'), s);
        if (e < 0)
            return {};
        // The attribute text runs from just after the tag name up to and including the '>'.
        const QList<Attribute> attrs = attributes(QStringView(SrcText).mid(s, e - s + 1));
        bool named = false;
        // Only the first name attribute counts; when it differs from ValueName the next input is
        // tried.
        for (const Attribute &a : attrs)
            if (a.name.compare(QLatin1String("name"), Qt::CaseInsensitive) == 0) {
                named = a.value.trimmed().compare(ValueName, Qt::CaseInsensitive) == 0;
                break;
            }
        if (!named)
            continue;
        // A named input without a value attribute gives "", not a later input's value. Example:
        // value=" ab\r\ncd " gives "abcd".
        for (const Attribute &a : attrs)
            if (a.name.compare(QLatin1String("value"), Qt::CaseInsensitive) == 0) {
                QString v = a.value;
                v.remove(QLatin1Char('\r'));
                v.remove(QLatin1Char('\n'));
                return v.trimmed();
            }
        return {};
    }
    return {};
}

QString GetValMinBid(const QString &PageData, const ReaderValues &values)
{
    return minBidOfText(PageText::ParseDocument(PageData), values);
}

QString encodeReserved(const QString &value)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        const ushort u = c.unicode();
        // Printable ASCII stays as it is, except the characters that would break a query field;
        // space and control characters are encoded too.
        const bool plain = u > 32 && u < 127 && u != '&' && u != '=' && u != '+' && u != '%' && u != '#' && u != '?';
        if (plain) {
            out.append(c);
            continue;
        }
        // The character's Win1252 bytes, each as "%" and two uppercase hex digits: a space gives
        // "%20", "&" gives "%26".
        for (const char ch : Win1252::fromUnicode(QString(c))) {
            const unsigned char b = static_cast<unsigned char>(ch);
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(hex[b >> 4]));
            out.append(QLatin1Char(hex[b & 0x0F]));
        }
    }
    return out;
}

// ---- Saved answer ----

QString bidResultsPagePath(const AppState &state, const QString &itemNumber)
{
    return savedPagePath(state, itemNumber.trimmed(), QStringLiteral("BR"));
}

bool saveBidResultsPage(const AppState &state, const QString &itemNumber, const QString &page)
{
    // Kept even when the answer was empty: the file then says that nothing came back.
    const QString path = bidResultsPagePath(state, itemNumber);
    // An empty path writes nothing and gives false; the saved-items folder is made before the
    // write.
    return !path.isEmpty() && makePrivateFolder(state.paths.data(SavedItemsFolder)) && writeTextFile(path, page);
}

// ---- The validation ----

BidValidation::BidValidation(AppState &state, ItemList &items, RemainingTime &remaining, HttpExchange &http,
                             SignIn &signIn, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_items(items)
    , m_remaining(remaining)
    , m_http(http)
    , m_signIn(signIn)
{
}

// The same string serves as the URL's query and as the POST body. Only the item number is trimmed;
// member, bid and quantity are encoded as given.
QString BidValidation::validationForm(const QString &itemNumber, const QString &member, const QString &MyBid,
                                      const QString &BidQty)
{
    return QStringLiteral("?MfcISAPICommand=MakeBid") + QStringLiteral("&co_partnerid=") + QStringLiteral("&item=")
           + encodeReserved(itemNumber.trimmed()) + QStringLiteral("&fb=1") + QStringLiteral("&user=") + encodeReserved(member)
           + QStringLiteral("&offerToken=") + QStringLiteral("&maxbid=") + encodeReserved(MyBid)
           + QStringLiteral("&quant=") + encodeReserved(BidQty);
}

QString BidValidation::runKey(const QString &itemNumber, const QString &member)
{
    // The NUL keeps the pair apart, so item "12" with member "3" and item "1" with member "23"
    // make different keys.
    return itemNumber + QChar(0) + member;
}

bool BidValidation::validatedInThisRun(const QString &itemNumber, const QString &member, const QString &BidKey) const
{
    const auto kept = m_keysOfThisRun.constFind(runKey(itemNumber, member));
    // An empty key never matches, even when an empty key was stored.
    return !BidKey.isEmpty() && kept != m_keysOfThisRun.constEnd() && *kept == BidKey;
}

int BidValidation::refind(const QString &itemNumber, const QString &member) const
{
    return m_items.indexOf(itemNumber, member);
}

bool BidValidation::running(int index)
{
    const std::optional<qint64> secs = m_remaining.Get_Remaining_Secs(index);
    // An unknown remaining time counts as not running.
    return secs && *secs > 0;
}

QCoro::Task<ValidationResult> BidValidation::Validate_Bid(QString itemNumber, QString member)
{
    using Outcome = ValidationResult::Outcome;
    ValidationResult result;
    const QString &n = itemNumber;

    int i = refind(n, member);
    // 0 means the item with this number and member is no longer in the list.
    if (i == 0)
        co_return result;
    // A snipe given up at its item's end while this waited (the scheduler closes it), or an auction
    // that ended meanwhile, is over: what the validation would write is left unwritten, and the item
    // gets back the status it had before.
    const bool scheduled = m_items[i].BidSecs >= 1;
    // Both are taken before any wait, so outlived can tell what changed while it waited.
    const bool wasRunning = running(i);
    // (One left "Validating Bid" by an earlier validation that could not sign in is no bid under way.)
    const QString before =
        m_items[i].BidStatus == SnipeStatus::ValidatingBid ? QString() : m_items[i].BidStatus;
    // True when a scheduled snipe has been unscheduled (BidSecs below 1) or the running auction
    // has ended. The status goes back to before only if it still reads ValidatingBid, so a status
    // set meanwhile by other code stays. The result is reset to Outlived alone, dropping any key
    // read. It uses i by reference, so i is found again before each call.
    const auto outlived = [&] {
        const bool ended = wasRunning && !running(i);
        if (!(scheduled && m_items[i].BidSecs < 1) && !ended)
            return false;
        // No bid goes on this validation: the line says why.
        if (ended) {
            m_state.status(ValidationText::notInTime(n));
            m_state.log(ValidationText::notInTime(n));
        }
        if (m_items[i].BidStatus == SnipeStatus::ValidatingBid) {
            m_items[i].BidStatus = before;
            m_items.Save_Auction_Items(false);
        }
        result = ValidationResult{};
        result.outcome = Outcome::Outlived;
        return true;
    };
    // Before the first wait: a scan that runs meanwhile takes no step for an item in this status.
    m_items[i].BidStatus = SnipeStatus::ValidatingBid;

    co_await m_signIn.SignIn_User(member, n);
    if ((i = refind(n, member)) == 0)
        co_return result;
    if (outlived())
        co_return result;

    const QString validating = ValidationText::validating(member, n);
    m_state.status(validating);
    m_state.log(validating);

    const SiteHosts hosts(&m_state.settings);
    bool repaired = false;
    for (;;) {
        // Rebuilt on each pass from the item as it is now, since a retry may follow a sign-in
        // during which the item's index changed.
        const QString form = validationForm(n, member, m_items[i].MyBid, m_items[i].BidQty);
        const QString url = hosts.host(SiteHosts::Bid) + SiteHosts::BidPath + form;
        QElapsedTimer took;
        took.start();
        const HttpResult answer = co_await m_http.Http_Request(url, QStringLiteral("POST"), member,
                                                      HttpFlags::FollowRedirects | HttpFlags::ReadBody, form,
                                                      CancelGroup::None);
        // Seconds around the request alone: 1250 ms gives 1.25.
        const double elapsed = double(took.elapsed()) / 1000.0;
        if ((i = refind(n, member)) == 0)
            co_return result;
        if (outlived())
            co_return result;

        const QString &page = answer.PageHTML;
        // Logged only: the empty page still goes through the checks below, and with no key it ends
        // in failed.
        if (page.isEmpty())
            m_state.log(ValidationText::noResults(member, n));
        if (m_dumpPages && m_state.DebugMode)
            Save_Debug_Page(m_state, page, QStringLiteral("HTMLValidatePage"));

        result.ValKey = GetInputValue(page, QStringLiteral("key"));
        result.ValUiid = GetInputValue(page, QStringLiteral("uiid"));
        result.title = Get_Page_Title(page);

        if (!result.ValKey.isEmpty()) {
            AuctionItem &item = m_items[i];
            item.BidKey = result.ValKey;
            item.BidUiid = result.ValUiid;
            item.BidStatus = SnipeStatus::BidValidated;
            // Recorded for validatedInThisRun, keyed by the item's own number and member.
            m_keysOfThisRun.insert(runKey(item.ItemNumber, item.ItemUserID), item.BidKey);
            const QString myBid = item.MyBid;
            // Kept at once: a restart between validation and placement must not lose the key.
            m_items.Save_Auction_Items(false);
            m_state.status(ValidationText::validated(n));
            m_state.log(ValidationText::validatedLog(n, myBid));
            if (m_state.BidFormOpen)
                emit bidFormValidated(elapsed);
            // Found again because slots run during the signal above could change the list.
            if ((i = refind(n, member)) != 0)
                emit validated(i);
            result.outcome = Outcome::Validated;
            co_return result;
        }

        // The sign-in page in any of its forms (not only a title of exactly "Sign In") means the
        // session ran out: signed in again, once. The adult login has its own repair below.
        if (result.title != QLatin1String("Adult Login") && isSignInPage(page, hosts.host(SiteHosts::SignIn))) {
            // repaired is shared by both repair paths, so one call signs in again at most once; a
            // second sign-in page ends as NotSignedIn.
            if (repaired) {
                result.outcome = Outcome::NotSignedIn;
                co_return result;
            }
            repaired = true;
            const bool signedIn = (co_await m_signIn.SignIn_User(member)).ok;
            if ((i = refind(n, member)) == 0)
                co_return result;
            if (outlived())
                co_return result;
            if (!signedIn) {
                result.outcome = Outcome::NotSignedIn;
                co_return result;
            }
            continue;
        }

        if (result.title == QLatin1String("Adult Login")) {
            // Set first, so each early return below reports NotSignedIn unless the item has gone.
            result.outcome = Outcome::NotSignedIn;
            const bool allowed = Keys::Options::AdultLogin.get(m_state.settings);
            // With adult sign-in turned off in the options there is no retry: only the status line
            // and the log say why.
            if (!allowed) {
                m_state.status(ValidationText::AdultRequired);
                m_state.log(ValidationText::adultRequiredLog(n));
                co_return result;
            }
            if (repaired)
                co_return result;
            repaired = true;
            const bool verified = co_await m_signIn.Adult_SignIn(member);
            if ((i = refind(n, member)) == 0) {
                result.outcome = Outcome::Gone;
                co_return result;
            }
            if (outlived())
                co_return result;
            if (!verified)
                co_return result;
            continue;
        }

        // Any other answer without a key: a refusal, an ended auction or an unknown page.
        failed(i, page, result.title, elapsed, result);
        co_return result;
    }
}

void BidValidation::failed(int index, const QString &page, const QString &title, double elapsed,
                           ValidationResult &result)
{
    AuctionItem &item = m_items[index];
    const QString n = item.ItemNumber;
    // The answer is kept in the item's saved-page file, so the refusal can be looked at later.
    saveBidResultsPage(m_state, n, page);
    m_state.status(ValidationText::failed(n));

    const QString text = PageText::ParseDocument(page);
    // The minimum bid is read in the site's form and then shown in the user's locale; "" when the
    // page names none.
    QString m = minBidOfText(text, ReaderValues::fromState(m_state));
    if (!m.isEmpty())
        m = ConvertLocale(m, m_state);
    result.minBid = m;
    // The log gives one reason: the minimum bid when found, else the auction's end, else the page
    // title.
    if (!m.isEmpty())
        m_state.log(ValidationText::failedMinBid(n, item.MyBid, m));
    else if (text.contains(kEndedMarker, Qt::CaseInsensitive))
        m_state.log(ValidationText::AlreadyEnded);
    else
        m_state.log(ValidationText::noKey(title));

    // BidSecs 0 unschedules the snipe, so no placement follows a refused validation.
    item.BidSecs = 0;
    item.BidStatus = SnipeStatus::ValidationFailed;
    m_items.Save_Auction_Items(false);
    result.outcome = ValidationResult::Outcome::Failed;

    // With the bid dialog open it gets the time and the minimum bid by signal instead of the alert
    // sound.
    if (m_state.BidFormOpen) {
        emit bidFormNotValidated(elapsed, m);
        return;
    }
    alertSound();
}

void BidValidation::alertSound()
{
    m_state.playEventSound(QStringLiteral("Alert"));
}
