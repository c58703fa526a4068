#include "engine/BidSetup.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "common/WindowPort.h"
#include "core/ItemFlags.h"
#include "core/ItemList.h"
#include "core/ListChangeGuard.h"
#include "core/PageReaders.h"
#include "engine/BidPlacement.h"
#include "engine/BidValidation.h"

#include <QPointer>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

bool isBlankGroup(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F);
}

bool isApostropheGroup(QChar c)
{
    return c == QLatin1Char('\'') || c == QChar(0x2019);
}

// Rounds a non-negative decimal given as its whole digits and its fraction digits to `decimals`
// places, half away from zero, as a count of the smallest unit. nullopt when it does not fit.
std::optional<qint64> roundDigits(const QString &whole, const QString &fraction, int decimals)
{
    QString w = whole;
    while (w.size() > 1 && w.front() == QLatin1Char('0'))
        w.remove(0, 1);
    if (w.size() > 13)
        return std::nullopt;
    qint64 units = w.isEmpty() ? 0 : w.toLongLong();
    const QString f = fraction + QString(decimals + 1, QLatin1Char('0'));
    for (int k = 0; k < decimals; ++k)
        units = units * 10 + f[k].digitValue();
    if (f[decimals].digitValue() >= 5)
        ++units;
    return units;
}

// "#,##0" of a whole number, "," between groups of three.
QString grouped(qint64 n)
{
    QString digits = QString::number(n);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

// The number a text begins with, as the program reads counts kept as text: blanks skipped,
// an optional sign, digits and one decimal point; 0 when there is none.
double leadingNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+))"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

// A stored amount in the user's separators. The whole-unit form ("1,234") has no decimal part for
// the general conversion to find, so its commas are turned into the user's thousands separator here;
// shown unconverted it would read as a decimal amount where "," is the decimal separator.
QString shownAmount(const QString &MyBid, const AppState &state)
{
    static const QRegularExpression wholeForm(QStringLiteral("^\\d{1,3}(?:,\\d{3})+$"));
    if (wholeForm.match(MyBid).hasMatch()) {
        QString s = MyBid;
        return s.replace(QLatin1Char(','), state.ThousandsSep);
    }
    return ConvertLocale(MyBid, state);
}

qint32 toBidSecs(qint64 secs)
{
    return qint32(qBound(qint64(0), secs, qint64(std::numeric_limits<qint32>::max())));
}

} // namespace

// ---- Amounts, quantities and lead times ----

QString normaliseBidAmount(const QString &text, bool wholeUnits, const QLocale &locale)
{
    QString t = text.trimmed();
    const QString symbol = locale.currencySymbol(QLocale::CurrencySymbol);
    if (!symbol.isEmpty()) {
        if (t.startsWith(symbol))
            t = t.mid(symbol.size()).trimmed();
        else if (t.endsWith(symbol))
            t = t.left(t.size() - symbol.size()).trimmed();
    }
    if (t.isEmpty() || t.contains(QLatin1Char('-')) || t.contains(locale.negativeSign()))
        return {};

    // The look-alike thousands separators become the one the locale writes.
    const QString group = locale.groupSeparator();
    if (group.size() == 1) {
        const QChar g = group[0];
        for (QChar &c : t) {
            if ((isBlankGroup(g) && isBlankGroup(c)) || (isApostropheGroup(g) && isApostropheGroup(c)))
                c = g;
        }
    }

    bool ok = false;
    const double value = locale.toDouble(t, &ok);
    if (!ok || !std::isfinite(value) || value < 0 || value >= 1e13)
        return {};

    const int decimals = wholeUnits ? 0 : 2;
    std::optional<qint64> units;
    QString plain = t;
    if (!group.isEmpty())
        plain.remove(group);
    plain.replace(locale.decimalPoint(), QStringLiteral("."));
    // A plain decimal only: digits and one decimal point. What else reads as a number ("1e9", a sign,
    // "inf") is no amount a bidder types, and "1e9" would be a thousand million.
    static const QRegularExpression digits(QStringLiteral("^(\\d*)(?:\\.(\\d*))?$"));
    const QRegularExpressionMatch m = digits.match(plain);
    if (!m.hasMatch())
        return {};
    units = roundDigits(m.captured(1), m.captured(2), decimals); // exact, no binary fraction in between
    // A maximum of nothing bids nothing.
    if (!units || *units <= 0)
        return {};

    if (wholeUnits)
        return grouped(*units);
    return grouped(*units / 100) + QLatin1Char('.') + QStringLiteral("%1").arg(*units % 100, 2, 10, QLatin1Char('0'));
}

namespace {

// A stored amount ("#,##0.00" or "#,##0") in hundredths.
std::optional<qint64> storedHundredths(const QString &stored)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,3}(?:,\\d{3})*)(?:\\.(\\d{2}))?$"));
    const QRegularExpressionMatch m = form.match(stored);
    if (!m.hasMatch())
        return std::nullopt;
    return roundDigits(m.captured(1).remove(QLatin1Char(',')), m.captured(2), 2);
}

} // namespace

QString storedMinimumBid(const QString &MinBid, const QLocale &locale)
{
    for (qsizetype k = 0; k < MinBid.size(); ++k)
        if (MinBid[k].isDigit())
            return normaliseBidAmount(MinBid.mid(k), false, locale);
    return {};
}

bool belowMinimum(const QString &maximum, const QString &minimum)
{
    const std::optional<qint64> max = storedHundredths(maximum);
    const std::optional<qint64> min = storedHundredths(minimum);
    return max && min && *max < *min;
}

bool validBidQuantity(const QString &text)
{
    static const QRegularExpression whole(QStringLiteral("^\\+?\\d+$"));
    const QString t = text.trimmed();
    return whole.match(t).hasMatch() && t.toLongLong() >= 1;
}

LeadTime LeadTime::fromSecs(qint64 BT)
{
    LeadTime t;
    if (BT <= 0)
        return t;
    BT = qMin<qint64>(BT, std::numeric_limits<qint32>::max());
    t.LeadHours = qint32(BT / 3600);
    t.LeadMinutes = qint32(BT / 60 - qint64(t.LeadHours) * 60);
    t.LeadSeconds = qint32(BT - qint64(t.LeadHours) * 3600 - qint64(t.LeadMinutes) * 60);
    return t;
}

QString LeadTime::text() const
{
    return QStringLiteral("%1:%2:%3")
        .arg(LeadHours, 2, 10, QLatin1Char('0'))
        .arg(LeadMinutes, 2, 10, QLatin1Char('0'))
        .arg(LeadSeconds, 2, 10, QLatin1Char('0'));
}

void LeadTime::spin(int caretPos, bool up)
{
    const auto step = [up](qint32 &part, qint32 top) {
        part += up ? 1 : -1;
        if (part > top && up)
            part = 0;
        else if (part < 0)
            part = top;
    };
    if (caretPos >= 0 && caretPos <= 2)
        step(LeadHours, 23);
    else if (caretPos >= 3 && caretPos <= 5)
        step(LeadMinutes, 59);
    else if (caretPos >= 6 && caretPos <= 8)
        step(LeadSeconds, 59);
}

QString DisplayBidTime(qint64 BT)
{
    return LeadTime::fromSecs(BT).text();
}

QString elapsedTimeText(double secs)
{
    const qint64 hundredths = qMax<qint64>(0, qRound64(secs * 100));
    QString s = hundredths >= 100 ? QString::number(hundredths / 100) : QString();
    s += QLatin1Char('.');
    if (const qint64 f = hundredths % 100; f != 0) {
        QString d = QStringLiteral("%1").arg(f, 2, 10, QLatin1Char('0'));
        if (d.endsWith(QLatin1Char('0')))
            d.chop(1);
        s += d;
    }
    return BidSetupText::TimePrefix + s;
}

// ---- The set-up ----

BidSetup::Selection BidSetup::Selection::of(const QVector<ItemKey> &selectedRows, const ItemKey &shown,
                                            bool severalRows)
{
    Selection sel;
    for (const ItemKey &key : selectedRows)
        if (!key.number.isEmpty())
            sel.itemNumbers.append(key.number);
    sel.currentItem = shown.number;
    sel.several = severalRows;
    return sel;
}

BidSetup::BidSetup(AppState &state, ItemList &items, Selection selection)
    : m_state(state), m_items(items), m_fields(state, items), m_sel(std::move(selection))
{
}

void BidSetup::setBidding(BidValidation *validation, BidPlacement *placement)
{
    m_validation = validation;
    m_placement = placement;
    m_fields.setPlacement(placement);
}

bool BidSetup::releaseSelected()
{
    bool released = true;
    for (const QString &n : m_sel.itemNumbers)
        if (const int i = indexOf(n); i != 0 && !m_fields.release(i))
            released = false;
    return released;
}

bool BidSetup::exchangeRunning() const
{
    for (const QString &n : m_sel.itemNumbers) {
        const int i = indexOf(n);
        if (i != 0 && (m_items[i].BidStatus == SnipeStatus::ValidatingBid || m_items[i].BidStatus == SnipeStatus::PlacingBid))
            return true;
    }
    return false;
}

int BidSetup::indexOf(const QString &itemNumber) const
{
    return itemNumber.isEmpty() ? 0 : m_items.indexOf(itemNumber);
}

int BidSetup::currentIndex() const
{
    return indexOf(m_sel.currentItem);
}

void BidSetup::closeForm()
{
    m_state.BidFormOpen = false;
}

BidSetup::Opening BidSetup::Form_Load(bool RemoteAcctOK)
{
    Opening o;
    o.several = m_sel.several;
    const int i = currentIndex();
    if (o.several) {
        o.ItemInfoLab = BidSetupText::MultipleItems;
        o.HibidLab = BidSetupText::MultiplePrompt;
    } else if (i != 0) {
        const AuctionItem &item = m_items[i];
        o.ItemInfoLab = QStringLiteral("Item ") + item.ItemNumber + QStringLiteral(" - ") + item.Title;
        o.AucEndsLab = QStringLiteral(" Auction Ends:  ") + item.EndTime;
        o.MinBidLab = BidSetupText::MinBidPrefix + item.MinBid;
        o.HibidLab = BidSetupText::HighBidPrefix + item.CurBid;
    }
    m_state.BidFormOpen = true;

    const qint64 lastBidTime = Keys::Options::LastBidTime.get(m_state.settings);
    const bool lastAutoDial = Keys::Options::LastAutoDial.get(m_state.settings);
    o.leadSecs = lastBidTime;
    o.AutoDial = lastAutoDial;
    if (i != 0) {
        const AuctionItem &item = m_items[i];
        o.MaxBidAmt = item.MyBid.isEmpty() ? QString() : shownAmount(item.MyBid, m_state);
        o.IBOpt = item.IntelliBidFlag != 0;
        const int notify = flagWord(item.NotifyFlags);
        o.chkEmailOpt = (notify & NotifyBits::MailResult) != 0;
        o.chkShutDnOpt = (notify & NotifyBits::ShutdownAfter) != 0;
        if (item.BidSecs != 0)
            o.leadSecs = item.BidSecs;
        o.ItemQtyBox = leadingNumber(item.BidQty) < 1 ? QStringLiteral("1") : item.BidQty;
        if (!o.MaxBidAmt.isEmpty())
            o.AutoDial = item.AutoDialFlag != 0;
    }
    o.autoDialEnabled = Keys::Options::AutoDialType.get(m_state.settings) != 2;
    o.emailEnabled = RemoteAcctOK;
    return o;
}

BidSetup::Step BidSetup::OKBid(Entry entry, const std::function<bool(const BidNotice &)> &askAutoDial,
                               const std::function<bool(const BidNotice &)> &askBelowMinimum)
{
    const auto refused = [](const BidNotice &notice) { return Step{Outcome::Refused, notice}; };
    if (entry.MaxBidAmt.isEmpty())
        return refused(BidSetupText::MissingAmount);
    const QString amount = normaliseBidAmount(entry.MaxBidAmt);
    if (amount.isEmpty())
        return refused(BidSetupText::ImproperAmount);
    if (!validBidQuantity(entry.ItemQtyBox))
        return refused(BidSetupText::InvalidQuantity);
    if (entry.leadSecs <= 0)
        return refused(BidSetupText::ZeroBidTime);
    if (askBelowMinimum) {
        // Told now rather than by the validation a minute before the end, likely while the user is away.
        int highest = 0;
        QString highestMin;
        for (const QString &n : m_sel.itemNumbers) {
            const int i = indexOf(n);
            const QString min = i == 0 ? QString() : storedMinimumBid(m_items[i].MinBid);
            if (belowMinimum(amount, min) && (highest == 0 || belowMinimum(highestMin, min))) {
                highest = i;
                highestMin = min;
            }
        }
        if (highest != 0) {
            const AuctionItem &item = m_items[highest];
            const BidNotice question = BidSetupText::BelowMinimumQuestion(
                ConvertLocale(amount, m_state), item.MinBid, m_sel.several ? item.ItemNumber : QString());
            // The question runs its own event loop: nothing of the list is held across it.
            if (!askBelowMinimum(question))
                return refused({});
        }
    }

    const qint32 secs = toBidSecs(entry.leadSecs);
    Keys::Options::LastBidTime.set(m_state.settings, secs);
    // The question runs its own event loop: the items are found by number only after it.
    if (entry.autoDialEnabled && !entry.AutoDial && askAutoDial && askAutoDial(BidSetupText::AutoDialQuestion))
        entry.AutoDial = true;
    Keys::Options::LastAutoDial.set(m_state.settings, entry.AutoDial);

    // Checked after the question, which lets the scheduler run on. A bid the bid thread has already
    // sent is an exchange running too, though its item does not show it yet.
    if (exchangeRunning() || !releaseSelected())
        return refused(BidSetupText::ExchangeRunning);
    SnipeSetUp snipe;
    snipe.MyBid = amount;
    snipe.member = m_state.UserID;
    snipe.BidSecs = secs;
    snipe.BidQty = entry.ItemQtyBox.trimmed();
    snipe.notify = (entry.chkEmailOpt ? NotifyBits::MailResult : 0) | (entry.chkShutDnOpt ? NotifyBits::ShutdownAfter : 0);
    snipe.IntelliBidFlag = entry.IBOpt ? 1 : 0;
    if (entry.autoDialEnabled)
        snipe.AutoDialFlag = entry.AutoDial ? 1 : 0;
    int logged = 0;
    for (const QString &n : m_sel.itemNumbers) {
        const int i = indexOf(n);
        if (i == 0)
            continue;
        m_fields.setUp(i, snipe);
        if (logged == 0 || n == m_sel.currentItem)
            logged = i;
    }

    // The line shows the current item as written (another written item when the current one is
    // not among them).
    QString number = m_sel.currentItem;
    qint16 autoDialFlag = entry.autoDialEnabled && entry.AutoDial ? 1 : 0;
    if (logged != 0) {
        number = m_items[logged].ItemNumber;
        autoDialFlag = m_items[logged].AutoDialFlag;
    }
    const QString values = QStringLiteral(" - Amt ") + amount + QStringLiteral(" - ") + QString::number(secs)
                           + QStringLiteral(" Sec - ") + QString::number(entry.IBOpt ? 1 : 0) + QStringLiteral(" - ")
                           + QString::number(autoDialFlag) + QStringLiteral(" - ") + m_state.UserID;
    m_state.log(m_sel.several ? QStringLiteral("Multiple Bid Setup") + values
                              : QStringLiteral("Bid Setup - ") + number + values);

    m_items.Save_Auction_Items(false);
    m_items.notifyChanged();
    closeForm();
    return {};
}

BidSetup::Step BidSetup::CancelBid()
{
    if (exchangeRunning() || !releaseSelected())
        return {Outcome::Refused, BidSetupText::ExchangeRunning};
    for (const QString &n : m_sel.itemNumbers) {
        const int i = indexOf(n);
        if (i != 0)
            m_fields.clear(i);
    }
    m_state.log(m_sel.several ? QStringLiteral("Multiple Bid Cancellation")
                              : QStringLiteral("Bid Cancelled - Item ") + m_sel.currentItem);
    m_items.Save_Auction_Items(false);
    m_items.notifyChanged();
    closeForm();
    return {};
}

BidSetup::Step BidSetup::prepareValidation(const Entry &entry, QString &boxText)
{
    if (entry.MaxBidAmt.isEmpty() || normaliseBidAmount(entry.MaxBidAmt).isEmpty())
        return {Outcome::Refused, BidSetupText::NoBidEntered};
    const int i = currentIndex();
    if (i == 0) {
        m_state.status(BidSetupText::ValidateGone);
        return {Outcome::Failed, {}};
    }
    const bool wholeUnits = m_items[i].CurBid.contains(QLatin1String("NT$"));
    const QString amount = normaliseBidAmount(entry.MaxBidAmt, wholeUnits);
    if (boxText.startsWith(QLatin1Char('$')))
        boxText.remove(0, 1);
    if (!validBidQuantity(entry.ItemQtyBox))
        return {Outcome::Refused, BidSetupText::InvalidQuantity};

    m_fields.setForValidation(i, amount, entry.ItemQtyBox.trimmed(), m_state.UserID);
    return {};
}

QCoro::Task<ValidationResult> BidSetup::ValidateBid()
{
    const int i = currentIndex();
    if (i == 0) {
        m_state.status(BidSetupText::ValidateGone);
        co_return ValidationResult{};
    }
    if (!m_validation)
        co_return ValidationResult{};
    const AuctionItem &item = m_items[i];
    co_return co_await m_validation->Validate_Bid(item.ItemNumber, item.ItemUserID);
}

QCoro::Task<BidSetup::Step> BidSetup::PlaceBid()
{
    const int i = currentIndex();
    if (i == 0) {
        m_state.status(BidSetupText::PlaceGone);
        co_return Step{Outcome::Failed, {}};
    }
    if (m_items[i].BidStatus != SnipeStatus::BidValidated)
        co_return Step{Outcome::Refused, BidSetupText::NotValidated};
    if (!m_placement)
        co_return Step{Outcome::Failed, {}};

    const QString n = m_items[i].ItemNumber;
    // The key and uiid belong to the session of the member that validated the bid: the bid goes
    // out from that member, whoever is the current member now.
    QString member = m_items[i].ItemUserID;
    if (member.isEmpty()) {
        member = m_state.UserID;
        m_items[i].ItemUserID = member;
    }
    m_state.log(QStringLiteral("Placing Manual Bid for Item - ") + n);
    const QPointer<BidSetup> self(this);
    co_await m_placement->Place_Bid(n, member);
    // The dialog, and this with it, may have gone while the bid was out (the program's end): the
    // placement has kept the record.
    if (!self)
        co_return Step{Outcome::Failed, {}};
    m_items.notifyChanged();
    closeForm();
    co_return Step{};
}

void BidSetup::Exit()
{
    closeForm();
}

std::optional<QString> BidSetup::minBidForBox() const
{
    const int i = currentIndex();
    if (i == 0 || m_items[i].MinBid.isEmpty())
        return std::nullopt;
    const QString &m = m_items[i].MinBid;
    for (qsizetype k = 0; k < m.size(); ++k) {
        if (m[k].isDigit())
            return m.mid(k);
    }
    return QString();
}
