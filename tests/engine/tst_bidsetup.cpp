/*
 * Qt Test cases for the bid set-up logic: amount and quantity checks under several locales,
 * lead-time text and spinning, what Form_Load fills in, and how OKBid, CancelBid,
 * prepareValidation, PlaceBid and ValidateBid change items, settings, the operation log and the
 * dialog-open flag. Each test builds a fresh Home fixture and constructs a BidSetup over its state
 * and item list with a Selection. It then inspects in-memory records through h.item, saved records
 * through h.stored, and the settings, reload count and log lines. Tests that depend on separators
 * run inside a LocaleScope, so the default locale is restored when the test returns. Questions the
 * code would put to the user are answered by callbacks passed to OKBid.
 */
#include "engine/BidSetupFixture.h"

#include "common/LocaleValues.h"
#include "core/PageReaders.h"
#include "core/RemainingTime.h"
#include "engine/BidSetup.h"
#include "itemlist/ItemGridData.h"
#include "itemlist/RemainingTimeText.h"

#include <QTest>

#include <memory>

using namespace bidsetup;
using enum ItemGridData::Column;
using Outcome = BidSetup::Outcome;

namespace {

// Separators that users type in place of a locale's own group character, built from code points;
// the fr_FR and de_CH rows of amounts_data splice them into typed text.
const QChar kNbsp(0x00A0);
const QChar kNarrowNbsp(0x202F);
const QChar kRightQuote(0x2019);

// Sets the default locale for one test and puts the previous one back.
struct LocaleScope
{
    // Initialised before the constructor body runs, so it holds the default locale that was in
    // effect before setDefault changes it.
    QLocale previous;
    explicit LocaleScope(const QString &name) { QLocale::setDefault(QLocale(name)); }
    // Runs on every exit from the test function, including the early return a failed QCOMPARE
    // makes, so a later test never inherits this locale.
    ~LocaleScope() { QLocale::setDefault(previous); }
};

// Single-item selection: the list holds only n, n is also the current item, and several is false.
BidSetup::Selection one(const QString &n)
{
    return {{n}, n, false};
}

// The values the dialog would hand over: amount and quantity as typed text and lead time in
// seconds, with quantity 1 and 15 seconds by default.
BidSetup::Entry entry(const QString &amount, const QString &qty = QStringLiteral("1"), qint64 secs = 15)
{
    BidSetup::Entry e;
    e.MaxBidAmt = amount;
    e.ItemQtyBox = qty;
    e.leadSecs = secs;
    e.autoDialEnabled = false; // a DSL or cable connection: no auto-dial question
    return e;
}

// Callback for paths where no question may be asked. qFail marks the running test failed but
// cannot return from the test function, so the caller still receives the answer false.
const auto noQuestion = [](const BidNotice &) {
    QTest::qFail("no question expected", __FILE__, __LINE__);
    return false;
};

} // namespace

// Each private slot is a test run by QTEST_GUILESS_MAIN. A slot whose name ends in _data supplies
// rows for the slot of the same name without the suffix, and that slot runs once per row.
class TestBidSetup : public QObject
{
    Q_OBJECT
private slots:
    void amounts_data();
    void amounts();
    void shownAmountComesBack_data();
    void shownAmountComesBack();
    void quantities_data();
    void quantities();
    void leadTimeText_data();
    void leadTimeText();
    void leadTimeSpin_data();
    void leadTimeSpin();
    void elapsedText_data();
    void elapsedText();

    void opening();
    void openingDefaults();
    void openingSeveral();
    void enterBidStores();
    void enterBidRefuses_data();
    void enterBidRefuses();
    void enterBidAutoDial_data();
    void enterBidAutoDial();
    void enterBidSeveral();
    void enterBidBelowMinimum_data();
    void enterBidBelowMinimum();
    void enterBidAfterListChanged();
    void cancelBid_data();
    void cancelBid();
    void refusedWhileTheExchangeRuns_data();
    void refusedWhileTheExchangeRuns();
    void manualValidationStores_data();
    void manualValidationStores();
    void manualValidationRefuses_data();
    void manualValidationRefuses();
    void placeNeedsValidation();
    void itemGone();
    void minBidForBox_data();
    void minBidForBox();
    void selectionFromGrid();
};

// ---- Amounts ----

void TestBidSetup::amounts_data()
{
    // stored is the text normaliseBidAmount returns: en_US separators, and two decimals unless
    // whole is set.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QString>("stored"); // "" = refused

    // locale and stored are Latin-1 literals converted here; typed stays a QString so rows can
    // splice in non-ASCII separators.
    const auto row = [](const char *name, const char *loc, const QString &typed, bool whole, const char *stored) {
        QTest::newRow(name) << QString::fromLatin1(loc) << typed << whole << QString::fromLatin1(stored);
    };
    // en_US: "." decimals, "," thousands, "$".
    row("us plain", "en_US", QStringLiteral("1234.5"), false, "1,234.50");
    row("us grouped", "en_US", QStringLiteral("1,234.5"), false, "1,234.50");
    row("us currency", "en_US", QStringLiteral("$1,234.50"), false, "1,234.50");
    row("us blanks around", "en_US", QStringLiteral("  12  "), false, "12.00");
    row("us millions", "en_US", QStringLiteral("1234567.891"), false, "1,234,567.89");
    // The third decimal is 5, so 1234.565 rounds up to 1,234.57.
    row("us rounds half up", "en_US", QStringLiteral("1234.565"), false, "1,234.57");
    row("us small", "en_US", QStringLiteral(".5"), false, "0.50");
    // Plain decimals above zero only: "1e9" would be a thousand million.
    row("us zero", "en_US", QStringLiteral("0"), false, "");
    row("us zero decimals", "en_US", QStringLiteral("0.00"), false, "");
    // 0.004 is above zero but rounds to 0.00, which is refused like zero itself.
    row("us rounds to zero", "en_US", QStringLiteral("0.004"), false, "");
    row("us exponent", "en_US", QStringLiteral("1e3"), false, "");
    row("us large exponent", "en_US", QStringLiteral("1e9"), false, "");
    row("us capital exponent", "en_US", QStringLiteral("1.5E2"), false, "");
    row("us sign", "en_US", QStringLiteral("+5"), false, "");
    row("us infinity", "en_US", QStringLiteral("inf"), false, "");
    // 9999999999999.99 is accepted while the 14-digit 99999999999999 is refused, so the upper
    // limit lies between the two.
    row("us largest", "en_US", QStringLiteral("9999999999999.99"), false, "9,999,999,999,999.99");
    // A group separator must be followed by exactly three digits; "12,34" breaks that rule and is
    // refused rather than read as 1234.
    row("us misplaced group", "en_US", QStringLiteral("12,34"), false, "");
    row("us other convention", "en_US", QStringLiteral("1.234,50"), false, "");
    row("us words", "en_US", QStringLiteral("twelve"), false, "");
    row("us blanks only", "en_US", QStringLiteral("   "), false, "");
    row("us empty", "en_US", QString(), false, "");
    row("us negative", "en_US", QStringLiteral("-5"), false, "");
    row("us foreign symbol", "en_US", QStringLiteral("12 EUR"), false, "");
    row("us too large", "en_US", QStringLiteral("99999999999999"), false, "");
    // With whole set the result carries no decimals and is rounded to a whole number.
    row("us whole", "en_US", QStringLiteral("1234"), true, "1,234");
    row("us whole rounds", "en_US", QStringLiteral("1234.5"), true, "1,235");
    // 1234.495 gives 1,234: it is rounded straight to a whole number, not first to 1234.50 and
    // then up to 1,235.
    row("us whole no double rounding", "en_US", QStringLiteral("1234.495"), true, "1,234");
    // 0.4 rounds to 0 and is refused like any zero.
    row("us whole rounds to zero", "en_US", QStringLiteral("0.4"), true, "");
    // de_DE: "," decimals, "." thousands, "€" behind.
    row("de grouped", "de_DE", QStringLiteral("1.234,5"), false, "1,234.50");
    row("de plain", "de_DE", QStringLiteral("1234,5"), false, "1,234.50");
    row("de currency behind", "de_DE", QStringLiteral("1.234,50 €"), false, "1,234.50");
    row("de currency before", "de_DE", QStringLiteral("€12"), false, "12.00");
    // In de_DE the point is the group separator, so 1234.50 has a misplaced group and is refused.
    row("de point is no decimal", "de_DE", QStringLiteral("1234.50"), false, "");
    // A currency sign other than the locale's own is refused, as "12 EUR" is under en_US.
    row("de dollar", "de_DE", QStringLiteral("$12"), false, "");
    row("de whole", "de_DE", QStringLiteral("1.234"), true, "1,234");
    row("de exponent", "de_DE", QStringLiteral("1e9"), false, "");
    row("de zero", "de_DE", QStringLiteral("0,00"), false, "");
    // fr_FR: "," decimals, narrow no-break space thousands; a blank and a no-break space stand for it.
    row("fr blank", "fr_FR", QStringLiteral("1 234,5"), false, "1,234.50");
    row("fr nbsp", "fr_FR", QStringLiteral("1") + kNbsp + QStringLiteral("234,5"), false, "1,234.50");
    row("fr narrow nbsp", "fr_FR", QStringLiteral("1") + kNarrowNbsp + QStringLiteral("234,5"), false, "1,234.50");
    row("fr currency", "fr_FR", QStringLiteral("1 234,50 €"), false, "1,234.50");
    row("fr millions", "fr_FR", QStringLiteral("1 234 567,8"), false, "1,234,567.80");
    row("fr misplaced group", "fr_FR", QStringLiteral("12 34"), false, "");
    // de_CH: "." decimals, "’" thousands; the plain apostrophe stands for it.
    row("ch apostrophe", "de_CH", QStringLiteral("1'234.50"), false, "1,234.50");
    row("ch right quote", "de_CH", QStringLiteral("1") + kRightQuote + QStringLiteral("234.5"), false, "1,234.50");
    // The currency code written before the number is stripped as well.
    row("ch currency", "de_CH", QStringLiteral("CHF 1'234.50"), false, "1,234.50");
    // A comma is neither separator in de_CH, so it is refused.
    row("ch comma", "de_CH", QStringLiteral("1234,50"), false, "");
}

void TestBidSetup::amounts()
{
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(bool, whole);
    QFETCH(QString, stored);
    // The locale must be set before the call, since the same typed text gives different results
    // under different default locales.
    LocaleScope scope(locale);
    QCOMPARE(normaliseBidAmount(typed, whole), stored);
}

// A stored amount is shown in the user's separators; taken as it is shown, it is stored unchanged.
void TestBidSetup::shownAmountComesBack_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("whole");
    // Each locale gets two rows, named for example "de_DE decimals" and "de_DE whole"; the stored
    // amount is the same canonical text in all of them.
    for (const char *loc : {"en_US", "de_DE", "fr_FR", "de_CH"}) {
        QTest::addRow("%s decimals", loc) << QString::fromLatin1(loc) << QStringLiteral("1,234,567.50") << false;
        QTest::addRow("%s whole", loc) << QString::fromLatin1(loc) << QStringLiteral("1,234") << true;
    }
}

void TestBidSetup::shownAmountComesBack()
{
    QFETCH(QString, locale);
    QFETCH(QString, stored);
    QFETCH(bool, whole);
    LocaleScope scope(locale);
    Home h;
    // Runs after the scope has set the locale, so the state takes on that locale's values.
    loadLocaleValues(h.state);
    AuctionItem &it = h.item(kFirst);
    it.MyBid = stored;
    // With an NT$ current bid, prepareValidation stores whole amounts (see
    // manualValidationStores), which the whole rows rely on.
    if (whole)
        it.CurBid = QStringLiteral("NT$ 1,200");

    BidSetup setup(h.state, h.items, one(kFirst));
    const BidSetup::Opening o = setup.Form_Load(true);
    // Outside en_US the shown text must differ from the stored one, so the round trip really
    // converts between separator conventions.
    QVERIFY(o.MaxBidAmt != stored || locale == QLatin1String("en_US"));
    QString box = o.MaxBidAmt;
    if (whole) {
        // prepareValidation takes the box by reference and may rewrite it; box is a separate copy
        // so o.MaxBidAmt stays as shown.
        QCOMPARE(setup.prepareValidation(entry(box), box).outcome, Outcome::Done);
    } else {
        QCOMPARE(setup.OKBid(entry(box), noQuestion).outcome, Outcome::Done);
    }
    // Reading the shown text back in the same locale must give exactly the original canonical
    // amount.
    QCOMPARE(h.item(kFirst).MyBid, stored);
}

void TestBidSetup::quantities_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ok");
    // Only whole numbers of 1 or more pass; blanks around the digits are allowed, as the next rows
    // show.
    QTest::newRow("one") << "1" << true;
    QTest::newRow("two digits") << "12" << true;
    QTest::newRow("blanks") << " 3 " << true;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("negative") << "-1" << false;
    QTest::newRow("fraction") << ".5" << false;
    QTest::newRow("letters") << "x" << false;
    QTest::newRow("empty") << "" << false;
}

void TestBidSetup::quantities()
{
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QCOMPARE(validBidQuantity(typed), ok);
}

// ---- Lead time ----

void TestBidSetup::leadTimeText_data()
{
    QTest::addColumn<qint64>("secs");
    QTest::addColumn<QString>("text");
    // The text is hours, minutes and seconds with two digits each; hours do not wrap at a day, so
    // 90000 seconds shows as 25:00:00.
    QTest::newRow("zero") << qint64(0) << "00:00:00";
    QTest::newRow("default") << qint64(15) << "00:00:15";
    QTest::newRow("mixed") << qint64(3661) << "01:01:01";
    QTest::newRow("last of a day") << qint64(86399) << "23:59:59";
    QTest::newRow("above a day") << qint64(90000) << "25:00:00";
    // A negative count shows as 00:00:00, and the round-trip check below skips it.
    QTest::newRow("negative") << qint64(-5) << "00:00:00";
}

void TestBidSetup::leadTimeText()
{
    QFETCH(qint64, secs);
    QFETCH(QString, text);
    QCOMPARE(DisplayBidTime(secs), text);
    // For any count that is not negative, fromSecs followed by secs gives the same count back.
    if (secs >= 0)
        QCOMPARE(LeadTime::fromSecs(secs).secs(), secs);
}

void TestBidSetup::leadTimeSpin_data()
{
    QTest::addColumn<qint64>("secs");
    // caret is a position in the hh:mm:ss text: the rows use 0 to 2 for hours, 3 to 5 for minutes
    // and 6 to 7 for seconds, while 9 changes nothing.
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("after");
    QTest::newRow("seconds up") << qint64(15) << 7 << true << "00:00:16";
    // Each field wraps within its own range without carrying: 59 seconds spun up gives 00:00:00,
    // not 00:01:00.
    QTest::newRow("seconds wrap, no carry") << qint64(59) << 7 << true << "00:00:00";
    // 60 seconds is 00:01:00; spinning seconds down wraps 00 to 59 and leaves the minute alone,
    // which gives 00:01:59.
    QTest::newRow("seconds down wrap") << qint64(60) << 6 << false << "00:01:59";
    QTest::newRow("minutes up") << qint64(15) << 3 << true << "00:01:15";
    QTest::newRow("minutes wrap") << qint64(59 * 60) << 5 << true << "00:00:00";
    QTest::newRow("hours down wrap") << qint64(15) << 0 << false << "23:00:15";
    QTest::newRow("hours up wrap") << qint64(23 * 3600) << 2 << true << "00:00:00";
    // An hour count already above 23, here 25, also wraps to 0 when spun up.
    QTest::newRow("above a day wraps") << qint64(25 * 3600) << 1 << true << "00:00:00";
    QTest::newRow("caret past the end") << qint64(15) << 9 << true << "00:00:15";
}

void TestBidSetup::leadTimeSpin()
{
    QFETCH(qint64, secs);
    QFETCH(int, caret);
    QFETCH(bool, up);
    QFETCH(QString, after);
    LeadTime t = LeadTime::fromSecs(secs);
    t.spin(caret, up);
    QCOMPARE(t.text(), after);
}

void TestBidSetup::elapsedText_data()
{
    QTest::addColumn<double>("secs");
    QTest::addColumn<QString>("text");
    // At most two decimals are kept, the leading zero is dropped, and a whole number keeps its
    // trailing point: 0.5 gives "Time: .5" and 3.0 gives "Time: 3.".
    QTest::newRow("half") << 0.5 << "Time: .5";
    QTest::newRow("whole") << 3.0 << "Time: 3.";
    QTest::newRow("two decimals") << 12.34 << "Time: 12.34";
    // 1.006 is rounded to two decimals, giving 1.01.
    QTest::newRow("rounded") << 1.006 << "Time: 1.01";
}

void TestBidSetup::elapsedText()
{
    QFETCH(double, secs);
    QFETCH(QString, text);
    QCOMPARE(elapsedTimeText(secs), text);
}

// ---- Opening ----

void TestBidSetup::opening()
{
    Home h;
    AuctionItem &it = h.item(kSecond);
    it.MyBid = QStringLiteral("1,234.50");
    it.IntelliBidFlag = 1;
    it.NotifyFlags = QStringLiteral("3");
    it.BidSecs = 3725;
    it.BidQty = QStringLiteral("2");
    it.AutoDialFlag = 1;
    // LastAutoDial is set to 0, so the ticked auto-dial box can only come from the item's own
    // flag.
    h.settings.setValue(QStringLiteral("Options"), QStringLiteral("LastAutoDial"), QStringLiteral("0"));

    BidSetup setup(h.state, h.items, one(kSecond));
    // The constructor leaves BidFormOpen alone; Form_Load is what sets it.
    QVERIFY(!h.state.BidFormOpen);
    const BidSetup::Opening o = setup.Form_Load(true);
    QVERIFY(h.state.BidFormOpen);
    QCOMPARE(o.ItemInfoLab, QStringLiteral("Item 4522222222 - Item 2"));
    QCOMPARE(o.AucEndsLab, QStringLiteral(" Auction Ends:  Mar-13-05  18:00:00"));
    QCOMPARE(o.MinBidLab, QStringLiteral("Minimum Bid: US $13.00"));
    QCOMPARE(o.HibidLab, QStringLiteral("High Bid: US 12.50"));
    QCOMPARE(o.MaxBidAmt, QStringLiteral("1,234.50"));
    // IntelliBidFlag 1 ticks IBOpt. NotifyFlags holds the mail box as 1 and the shut-down box as
    // 2, so "3" ticks both; openingDefaults and enterBidSeveral show the single bits.
    QVERIFY(o.IBOpt && o.chkEmailOpt && o.chkShutDnOpt);
    // The lead time stays in seconds; 3725 would be shown as 01:02:05.
    QCOMPARE(o.leadSecs, qint64(3725));
    QCOMPARE(o.ItemQtyBox, QStringLiteral("2"));
    QVERIFY(o.AutoDial); // the item's flag: it has a bid
    QVERIFY(o.autoDialEnabled && o.emailEnabled);
}

// An item without a set-up takes the last lead time and auto-dial choice; the quantity is at least 1;
// the auto-dial box is off for DSL or cable, the mail box without a complete mail account.
void TestBidSetup::openingDefaults()
{
    Home h;
    AuctionItem &it = h.item(kFirst);
    // An empty quantity is shown as 1.
    it.BidQty = QString();
    it.AutoDialFlag = 1;
    // "2" holds only the shut-down bit, so only chkShutDnOpt is expected to be ticked.
    it.NotifyFlags = QStringLiteral("2");
    {
        BidSetup setup(h.state, h.items, one(kFirst));
        const BidSetup::Opening o = setup.Form_Load(false);
        QCOMPARE(o.leadSecs, qint64(15));
        QCOMPARE(DisplayBidTime(o.leadSecs), QStringLiteral("00:00:15"));
        QCOMPARE(o.ItemQtyBox, QStringLiteral("1"));
        QVERIFY(!o.AutoDial); // no bid: Options\LastAutoDial, unset
        QVERIFY(!o.chkEmailOpt && o.chkShutDnOpt);
        QVERIFY(!o.emailEnabled);
        QVERIFY(o.autoDialEnabled);
    }
    // With LastBidTime 45 stored, the second opening takes 45 seconds as its lead time.
    h.settings.setValue(QStringLiteral("Options"), QStringLiteral("LastBidTime"), QStringLiteral("45"));
    h.settings.setValue(QStringLiteral("Options"), QStringLiteral("LastAutoDial"), QStringLiteral("1"));
    // AutoDialType 2 is the setting under which autoDialEnabled comes back false.
    h.settings.setValue(QStringLiteral("Options"), QStringLiteral("AutoDialType"), QStringLiteral("2"));
    // A quantity of 0 is raised to 1 in the same way as an empty one.
    it.BidQty = QStringLiteral("0");
    BidSetup setup(h.state, h.items, one(kFirst));
    const BidSetup::Opening o = setup.Form_Load(true);
    QCOMPARE(o.leadSecs, qint64(45));
    QCOMPARE(o.ItemQtyBox, QStringLiteral("1"));
    QVERIFY(o.AutoDial);
    QVERIFY(!o.autoDialEnabled);
}

void TestBidSetup::openingSeveral()
{
    Home h;
    h.item(kThird).MyBid = QStringLiteral("20.00");
    // Three items are selected with the third one current, so the amount box shows the third
    // item's bid.
    BidSetup setup(h.state, h.items, {{kFirst, kSecond, kThird}, kThird, true});
    const BidSetup::Opening o = setup.Form_Load(true);
    QVERIFY(o.several);
    QCOMPARE(o.ItemInfoLab, QStringLiteral("       ******* Multiple Items Selected *******"));
    QCOMPARE(o.HibidLab, QStringLiteral("Enter your maximum bid for\nall items selected."));
    QCOMPARE(o.MaxBidAmt, QStringLiteral("20.00")); // the current row's item
}

// ---- Enter Bid ----

void TestBidSetup::enterBidStores()
{
    Home h;
    AuctionItem &it = h.item(kFirst);
    it.ItemUserID = QStringLiteral("alice");
    // A failed validation and its key are cleared by a new set-up, while BidUiid is kept.
    it.BidStatus = SnipeStatus::ValidationFailed;
    it.BidKey = QStringLiteral("oldkey");
    it.BidUiid = QStringLiteral("olduiid");
    it.AutoDialFlag = 1;
    // Snapshot taken so that want differs from it only in the fields the set-up writes.
    const AuctionItem before = it;
    // Set by hand because Form_Load is not called here; a Done outcome must clear it.
    h.state.BidFormOpen = true;

    BidSetup setup(h.state, h.items, one(kFirst));
    BidSetup::Entry e = entry(QStringLiteral(" 1234.5 "), QStringLiteral(" 2"), 3725);
    e.IBOpt = true;
    e.autoDialEnabled = true;
    e.AutoDial = true;
    e.chkEmailOpt = true;
    e.chkShutDnOpt = true;
    // The auto-dial box is enabled and ticked, so no question may be asked.
    QCOMPARE(setup.OKBid(e, noQuestion).outcome, Outcome::Done);

    AuctionItem want = before;
    want.MyBid = QStringLiteral("1,234.50");
    // The user id is replaced by the fixture's kBob, whatever it held before.
    want.ItemUserID = kBob;
    want.IntelliBidFlag = 1;
    want.NotifyFlags = QStringLiteral("3");
    want.BidStatus = QString();
    want.BidKey = QString();
    want.BidSecs = 3725;
    want.BidQty = QStringLiteral("2");
    want.AutoDialFlag = 1;
    QCOMPARE(h.item(kFirst), want); // the uiid and every other field stay
    // The saved record matches too, so the set-up was written out and not only kept in memory.
    QCOMPARE(h.stored(kFirst), want);
    QCOMPARE(h.item(kSecond), Home::plainItem(kSecond));
    // The lead time and auto-dial choice are remembered under Options; openingDefaults shows an
    // item without a set-up taking them.
    QCOMPARE(h.settings.value(QStringLiteral("Options"), QStringLiteral("LastBidTime")), QStringLiteral("3725"));
    QCOMPARE(h.settings.value(QStringLiteral("Options"), QStringLiteral("LastAutoDial")), QStringLiteral("1"));
    // The log line carries the canonical amount 1,234.50 and the lead time in seconds, not the
    // typed text.
    QCOMPARE(h.opLogLines().last(), QStringLiteral("Bid Setup - 4511111111 - Amt 1,234.50 - 3725 Sec - 1 - 1 - bob"));
    // One reload follows a stored set-up; every refused path expects none.
    QCOMPARE(h.reloads, 1);
    QVERIFY(!h.state.BidFormOpen);
}

void TestBidSetup::enterBidRefuses_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<qint64>("secs");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    // Message texts come from the BidSetupText constants, while the expected titles are spelled
    // out.
    const QString missing = BidSetupText::MissingAmount.text;
    const QString improper = BidSetupText::ImproperAmount.text;
    const QString qtyText = BidSetupText::InvalidQuantity.text;
    // An empty box has its own message and no title, while blanks only count as an improper
    // amount.
    QTest::newRow("empty box") << "" << "1" << qint64(15) << missing << "";
    QTest::newRow("blanks only") << "   " << "1" << qint64(15) << improper << "Improper Bid Amount";
    QTest::newRow("no amount") << "12abc" << "1" << qint64(15) << improper << "Improper Bid Amount";
    QTest::newRow("exponent") << "1e9" << "1" << qint64(15) << improper << "Improper Bid Amount";
    QTest::newRow("zero") << "0" << "1" << qint64(15) << improper << "Improper Bid Amount";
    // Amount, quantity and lead time are all bad here, but only the amount is reported, so it is
    // checked first.
    QTest::newRow("amount checked before quantity") << "abc" << "0" << qint64(0) << improper << "Improper Bid Amount";
    QTest::newRow("quantity zero") << "12" << "0" << qint64(15) << qtyText << "";
    QTest::newRow("quantity negative") << "12" << "-1" << qint64(15) << qtyText << "";
    QTest::newRow("quantity letters") << "12" << "a" << qint64(15) << qtyText << "";
    // A zero lead time is refused only once amount and quantity have passed.
    QTest::newRow("lead time zero") << "12" << "1" << qint64(0) << "Warning! Bid Time is Set to Zero" << "Bid Time Error";
}

// A refused Enter Bid stores nothing, saves nothing and leaves the dialog open.
void TestBidSetup::enterBidRefuses()
{
    QFETCH(QString, amount);
    QFETCH(QString, qty);
    QFETCH(qint64, secs);
    QFETCH(QString, message);
    QFETCH(QString, title);
    Home h;
    h.item(kFirst).MyBid = QStringLiteral("5.00"); // in memory only
    const AuctionItem before = h.item(kFirst);
    BidSetup setup(h.state, h.items, one(kFirst));
    // Form_Load opens the dialog, and the last check shows that a refusal leaves it open.
    setup.Form_Load(true);
    const BidSetup::Step step = setup.OKBid(entry(amount, qty, secs), noQuestion);
    QCOMPARE(step.outcome, Outcome::Refused);
    QCOMPARE(step.notice.text, message);
    QCOMPARE(step.notice.title, title);
    QCOMPARE(h.item(kFirst), before);
    // Nothing was saved: the stored record still lacks the 5.00 held in memory.
    QCOMPARE(h.stored(kFirst).MyBid, QString());
    QVERIFY(!h.settings.contains(QStringLiteral("Options"), QStringLiteral("LastBidTime")));
    QCOMPARE(h.reloads, 0);
    QVERIFY(h.state.BidFormOpen);
}

void TestBidSetup::enterBidAutoDial_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("flag");        // AutoDialFlag afterwards (the item had 1)
    QTest::addColumn<QString>("lastDial"); // Options\LastAutoDial afterwards
    // Columns: enabled | ticked | answer | asked | flag | lastDial
    QTest::newRow("ticked") << true << true << false << false << 1 << "1";
    // Enabled but not ticked: the question is asked, and its answer sets both the item's flag and
    // the remembered choice.
    QTest::newRow("asked, yes") << true << false << true << true << 1 << "1";
    QTest::newRow("asked, no") << true << false << false << true << 0 << "0";
    // A disabled box asks nothing and leaves the item's flag at 1, yet LastAutoDial is still
    // written as "0".
    QTest::newRow("disabled keeps the flag") << false << false << true << false << 1 << "0";
}

void TestBidSetup::enterBidAutoDial()
{
    QFETCH(bool, enabled);
    QFETCH(bool, ticked);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(int, flag);
    QFETCH(QString, lastDial);
    Home h;
    h.item(kFirst).AutoDialFlag = 1;
    BidSetup setup(h.state, h.items, one(kFirst));
    BidSetup::Entry e = entry(QStringLiteral("10"));
    e.autoDialEnabled = enabled;
    e.AutoDial = ticked;
    QList<BidNotice> questions;
    // The callback records each question and returns the row's answer; every row expects Done.
    QCOMPARE(setup.OKBid(e, [&](const BidNotice &q) {
        questions.append(q);
        return answer;
    }).outcome,
             Outcome::Done);
    QCOMPARE(questions.size(), asked ? 1 : 0);
    if (asked)
        QCOMPARE(questions.first(), BidSetupText::AutoDialQuestion);
    QCOMPARE(int(h.item(kFirst).AutoDialFlag), flag);
    QCOMPARE(h.settings.value(QStringLiteral("Options"), QStringLiteral("LastAutoDial")), lastDial);
}

void TestBidSetup::enterBidSeveral()
{
    Home h;
    h.item(kSecond).BidUiid = QStringLiteral("u2");
    BidSetup setup(h.state, h.items, {{kFirst, kSecond}, kSecond, true});
    // The amount 7 becomes 7.00 on each selected item.
    BidSetup::Entry e = entry(QStringLiteral("7"), QStringLiteral("1"), 30);
    e.chkEmailOpt = true;
    QCOMPARE(setup.OKBid(e, [](const BidNotice &) { return false; }).outcome, Outcome::Done);
    for (const QString &n : {kFirst, kSecond}) {
        const AuctionItem it = h.stored(n);
        QCOMPARE(it.MyBid, QStringLiteral("7.00"));
        QCOMPARE(it.BidSecs, 30);
        // Only the mail box is ticked, which gives NotifyFlags "1".
        QCOMPARE(it.NotifyFlags, QStringLiteral("1"));
    }
    // An existing uiid survives the set-up here as well, as it does for a single item.
    QCOMPARE(h.stored(kSecond).BidUiid, QStringLiteral("u2"));
    QCOMPARE(h.stored(kThird), Home::plainItem(kThird));
    // For several items the log line names no item number and begins with "Multiple".
    QCOMPARE(h.opLogLines().last(), QStringLiteral("Multiple Bid Setup - Amt 7.00 - 30 Sec - 0 - 0 - bob"));
}

// A maximum below an item's known minimum bid is asked about, naming both amounts (and, for several
// items, the one with the highest such minimum); Yes keeps it, No stores nothing and keeps the dialog.
void TestBidSetup::enterBidBelowMinimum_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("firstMin");
    QTest::addColumn<QString>("secondMin");
    QTest::addColumn<bool>("several");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("question"); // "" = none asked
    // Builds the expected question text; item is appended after the minimum only in the rows where
    // several items are selected.
    const auto ask = [](const char *max, const char *min, const QString &item = {}) {
        return QStringLiteral("Your maximum bid of ") + QLatin1String(max) + QStringLiteral(" is below the minimum bid of ")
               + QLatin1String(min) + item + QStringLiteral(".\nKeep this maximum bid?");
    };
    QTest::newRow("below, kept") << "6" << "500.00" << "" << false << true << ask("6.00", "500.00");
    QTest::newRow("below, not kept") << "6" << "500.00" << "" << false << false << ask("6.00", "500.00");
    // Minimums are compared as numbers, grouping included: 999.99 is below 1,000.00.
    QTest::newRow("grouped minimum") << "999.99" << "1,000.00" << "" << false << true << ask("999.99", "1,000.00");
    // A maximum equal to the minimum is not below it, so nothing is asked.
    QTest::newRow("equal to it") << "500" << "500.00" << "" << false << false << "";
    QTest::newRow("above it") << "1,000" << "999.99" << "" << false << false << "";
    // An empty MinBid counts as unknown and asks nothing.
    QTest::newRow("minimum unknown") << "6" << "" << "" << false << false << "";
    // The maximum of 20 is below both minimums, 25.00 and 500.00, but only the highest, 500.00 of
    // kSecond, is named in the one question.
    QTest::newRow("several, the highest named")
        << "20" << "25.00" << "500.00" << true << false << ask("20.00", "500.00", QStringLiteral(" for item ") + kSecond);
    QTest::newRow("several, all above") << "600" << "25.00" << "500.00" << true << false << "";
}

void TestBidSetup::enterBidBelowMinimum()
{
    QFETCH(QString, amount);
    QFETCH(QString, firstMin);
    QFETCH(QString, secondMin);
    QFETCH(bool, several);
    QFETCH(bool, answer);
    QFETCH(QString, question);
    // Set to en_US so the canonical amounts in the questions match the typed text.
    LocaleScope scope(QStringLiteral("en_US"));
    Home h;
    loadLocaleValues(h.state);
    h.item(kFirst).MinBid = firstMin;
    h.item(kSecond).MinBid = secondMin;
    // Saved first, so that after a No the stored record can be compared with this snapshot,
    // minimums included.
    h.items.Save_Auction_Items(false);
    const AuctionItem before = h.stored(kFirst);
    // In the several rows kFirst is the current item.
    BidSetup setup(h.state, h.items, several ? BidSetup::Selection{{kFirst, kSecond}, kFirst, true} : one(kFirst));
    setup.Form_Load(true);
    QList<BidNotice> asked;
    const auto keep = [&](const BidNotice &notice) {
        asked.append(notice);
        return answer;
    };
    // noQuestion answers the auto-dial question, and keep, the third argument, answers the
    // below-minimum question.
    const BidSetup::Step step = setup.OKBid(entry(amount), noQuestion, keep);

    // The set-up is stored when no question was expected or the answer was Yes.
    const bool stored = question.isEmpty() || answer;
    QCOMPARE(asked.size(), question.isEmpty() ? 0 : 1);
    if (!question.isEmpty()) {
        QCOMPARE(asked.first().text, question);
        QCOMPARE(asked.first().title, QStringLiteral("Maximum Below Minimum Bid"));
        QCOMPARE(asked.first().icon, BidNotice::Icon::Question);
    }
    QCOMPARE(step.outcome, stored ? Outcome::Done : Outcome::Refused);
    // A No refuses without any notice of its own; the question was the only message.
    QVERIFY(step.notice.text.isEmpty());
    QCOMPARE(h.state.BidFormOpen, !stored);
    if (stored) {
        // The stored amount equals the two-decimal canonical form of the typed text.
        QCOMPARE(h.stored(kFirst).MyBid, normaliseBidAmount(amount));
    } else {
        QCOMPARE(h.stored(kFirst), before);
        QVERIFY(!h.settings.contains(QStringLiteral("Options"), QStringLiteral("LastBidTime")));
    }
}

// The auto-dial question lets timers run: items deleted or re-sorted meanwhile get no write in a
// record that is not theirs.
void TestBidSetup::enterBidAfterListChanged()
{
    Home h;
    BidSetup setup(h.state, h.items, {{kFirst, kSecond}, kFirst, true});
    // Runs while OKBid waits for the auto-dial answer. After kFirst is removed, positions 1 and 2
    // hold kSecond and kThird, and the swap moves kThird to 1 and kSecond to 2.
    const auto changeList = [&](const BidNotice &) {
        h.items.removeAt(h.items.indexOf(kFirst));
        std::swap(h.items[1], h.items[2]); // kThird, kSecond
        return false;
    };
    BidSetup::Entry e = entry(QStringLiteral("9"));
    // Enabled but not ticked, so the question, and with it the list change, happens in the middle
    // of OKBid.
    e.autoDialEnabled = true;
    QCOMPARE(setup.OKBid(e, changeList).outcome, Outcome::Done);
    QCOMPARE(h.items.ItemCount(), 2);
    // The set-up reaches kSecond at its new position, while kThird, now where kSecond stood, stays
    // as the plain fixture item.
    QCOMPARE(h.item(kSecond).MyBid, QStringLiteral("9.00"));
    QCOMPARE(h.item(kThird), Home::plainItem(kThird));
    QCOMPARE(h.stored(kSecond).MyBid, QStringLiteral("9.00"));
}

void TestBidSetup::cancelBid_data()
{
    QTest::addColumn<bool>("several");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("one") << false << "Bid Cancelled - Item 4511111111";
    QTest::newRow("several") << true << "Multiple Bid Cancellation";
}

void TestBidSetup::cancelBid()
{
    QFETCH(bool, several);
    QFETCH(QString, logLine);
    Home h;
    // Both items get a full set-up so the test can see every field cleared.
    for (const QString &n : {kFirst, kSecond}) {
        AuctionItem &it = h.item(n);
        it.MyBid = QStringLiteral("12.00");
        it.BidKey = QStringLiteral("k");
        it.BidUiid = QStringLiteral("u");
        it.BidStatus = SnipeStatus::BidValidated;
        it.NotifyFlags = QStringLiteral("3");
        it.IntelliBidFlag = 1;
        it.BidSecs = 20;
        it.BidQty = QStringLiteral("4");
        it.AutoDialFlag = 1;
    }
    // Copy taken before cancelling: with a single item selected, kSecond must keep its set-up.
    const AuctionItem untouched = h.item(kSecond);
    h.state.BidFormOpen = true;
    BidSetup::Selection sel = several ? BidSetup::Selection{{kFirst, kSecond}, kFirst, true} : one(kFirst);
    BidSetup setup(h.state, h.items, sel);
    QCOMPARE(setup.CancelBid().outcome, Outcome::Done);

    // Cancelling returns the saved record to the fixture's plain item, with every set-up field
    // cleared.
    AuctionItem want = Home::plainItem(kFirst);
    QCOMPARE(h.stored(kFirst), want);
    QCOMPARE(h.stored(kSecond), several ? Home::plainItem(kSecond) : AuctionItem(untouched));
    QCOMPARE(h.opLogLines().last(), logLine);
    QCOMPARE(h.reloads, 1);
    QVERIFY(!h.state.BidFormOpen);
}

void TestBidSetup::refusedWhileTheExchangeRuns_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("enter, validating") << SnipeStatus::ValidatingBid << false;
    QTest::newRow("enter, placing") << SnipeStatus::PlacingBid << false;
    QTest::newRow("cancel, validating") << SnipeStatus::ValidatingBid << true;
    QTest::newRow("cancel, placing") << SnipeStatus::PlacingBid << true;
}

// While a selected item's validation or placement waits for its answer, neither Enter Bid nor Cancel
// Bid changes the item: the answer would be written over the new set-up.
void TestBidSetup::refusedWhileTheExchangeRuns()
{
    QFETCH(QString, status);
    QFETCH(bool, cancel);
    Home h;
    // Only the second of the two selected items is busy, yet the whole action is refused.
    h.item(kSecond).BidStatus = status;
    const AuctionItem first = h.item(kFirst), second = h.item(kSecond);
    BidSetup setup(h.state, h.items, BidSetup::Selection{{kFirst, kSecond}, kFirst, true});
    setup.Form_Load(true);
    // The entry values are valid, so the busy status is the only reason left to refuse.
    const BidSetup::Step step = cancel ? setup.CancelBid() : setup.OKBid(entry("12", "1", 15), noQuestion);
    QCOMPARE(step.outcome, Outcome::Refused);
    QCOMPARE(step.notice.text, QStringLiteral("Busy, Download In Progress...."));
    QCOMPARE(h.item(kFirst), first);
    QCOMPARE(h.item(kSecond), second);
    QCOMPARE(h.reloads, 0);
}

// ---- Manual mode ----

void TestBidSetup::manualValidationStores_data()
{
    QTest::addColumn<QString>("curBid");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("myBid");
    QTest::addColumn<QString>("boxAfter");
    // In dollars, "$1234" is stored as 1,234.00, and the box keeps the number without its symbol.
    QTest::newRow("dollars") << "US 12.50" << "$1234" << "1,234.00" << "1234";
    QTest::newRow("NT$ whole") << "NT$ 1,200" << "1234" << "1,234" << "1234";
    // With an NT$ current bid, 1,234.6 is rounded to the whole 1,235, while the box keeps the
    // typed text unchanged.
    QTest::newRow("NT$ rounds") << "NT$ 1,200" << "1,234.6" << "1,235" << "1,234.6";
}

void TestBidSetup::manualValidationStores()
{
    QFETCH(QString, curBid);
    QFETCH(QString, typed);
    QFETCH(QString, myBid);
    QFETCH(QString, boxAfter);
    LocaleScope scope(QStringLiteral("en_US"));
    Home h;
    h.item(kFirst).CurBid = curBid;
    // Set to another user so that the replacement by kBob can be seen.
    h.item(kFirst).ItemUserID = QStringLiteral("alice");
    BidSetup setup(h.state, h.items, one(kFirst));
    QString box = typed;
    // The quantity 3 is stored together with the amount.
    QCOMPARE(setup.prepareValidation(entry(typed, QStringLiteral("3")), box).outcome, Outcome::Done);
    QCOMPARE(box, boxAfter);
    QCOMPARE(h.item(kFirst).MyBid, myBid);
    QCOMPARE(h.item(kFirst).BidQty, QStringLiteral("3"));
    QCOMPARE(h.item(kFirst).ItemUserID, kBob);

    // Enter Bid for the same item keeps two decimals.
    QCOMPARE(setup.OKBid(entry(typed), noQuestion).outcome, Outcome::Done);
    // normaliseBidAmount without whole gives the two-decimal form, here 1,234.00 or 1,234.60.
    QCOMPARE(h.item(kFirst).MyBid, normaliseBidAmount(typed));
}

void TestBidSetup::manualValidationRefuses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("boxAfter");
    // Every failed amount gets NoBidEntered here, unlike OKBid, which tells an empty box from an
    // improper one.
    QTest::newRow("empty") << "" << "1" << BidSetupText::NoBidEntered.text << "";
    QTest::newRow("no number") << "$abc" << "1" << BidSetupText::NoBidEntered.text << "$abc";
    // The symbol is stripped from the box before the quantity is found bad, so "$12" becomes "12".
    QTest::newRow("quantity") << "$12" << "0" << BidSetupText::InvalidQuantity.text << "12";
    QTest::newRow("zero") << "0" << "1" << BidSetupText::NoBidEntered.text << "0";
    QTest::newRow("exponent") << "1e9" << "1" << BidSetupText::NoBidEntered.text << "1e9";
}

void TestBidSetup::manualValidationRefuses()
{
    QFETCH(QString, typed);
    QFETCH(QString, qty);
    QFETCH(QString, message);
    QFETCH(QString, boxAfter);
    LocaleScope scope(QStringLiteral("en_US"));
    Home h;
    const AuctionItem before = h.item(kFirst);
    BidSetup setup(h.state, h.items, one(kFirst));
    QString box = typed;
    const BidSetup::Step step = setup.prepareValidation(entry(typed, qty), box);
    QCOMPARE(step.outcome, Outcome::Refused);
    QCOMPARE(step.notice.text, message);
    QCOMPARE(box, boxAfter);
    QCOMPARE(h.item(kFirst), before);
}

void TestBidSetup::placeNeedsValidation()
{
    Home h;
    h.state.BidFormOpen = true;
    // ValidationFailed counts as not validated.
    h.item(kFirst).BidStatus = SnipeStatus::ValidationFailed;
    BidSetup setup(h.state, h.items, one(kFirst));
    // PlaceBid is a coroutine; QCoro::waitFor runs it to completion and returns its Step.
    const BidSetup::Step step = QCoro::waitFor(setup.PlaceBid());
    QCOMPARE(step.outcome, Outcome::Refused);
    QCOMPARE(step.notice, BidSetupText::NotValidated);
    QCOMPARE(step.notice.text, QStringLiteral("Error! Bid Not Validated!"));
    QVERIFY(h.state.BidFormOpen);
    // Refused before placing begins: no log line mentions placing a manual bid.
    QVERIFY(!h.opLogLines().join(QLatin1Char('\n')).contains(QStringLiteral("Placing Manual Bid")));
}

// The current item deleted while the dialog was open: the manual steps touch no other record and
// say so in the status line.
void TestBidSetup::itemGone()
{
    Home h;
    BidSetup setup(h.state, h.items, one(kFirst));
    setup.Form_Load(true);
    // Removed after Form_Load, so the set-up still names kFirst while the list no longer holds it.
    h.items.removeAt(h.items.indexOf(kFirst));
    const QVector<AuctionItem> before = h.items.records();
    QString box = QStringLiteral("12");
    // Reported as Failed, with the error text written to the hooks' status line.
    QCOMPARE(setup.prepareValidation(entry(box), box).outcome, Outcome::Failed);
    QCOMPARE(h.hooks.status(), QStringLiteral("Validate Bid Error # 9 - Subscript out of range"));
    QCOMPARE(QCoro::waitFor(setup.PlaceBid()).outcome, Outcome::Failed);
    QCOMPARE(h.hooks.status(), QStringLiteral("Place Bid Error # 9 - Subscript out of range"));
    // ValidateBid reports its own Gone outcome for the same case.
    QCOMPARE(QCoro::waitFor(setup.ValidateBid()).outcome, ValidationResult::Outcome::Gone);
    QCOMPARE(h.items.records(), before);
    // With the item gone, minBidForBox gives nullopt, as it does for an empty MinBid.
    QCOMPARE(setup.minBidForBox(), std::nullopt);
}

void TestBidSetup::minBidForBox_data()
{
    QTest::addColumn<QString>("minBid");
    QTest::addColumn<std::optional<QString>>("box");
    // The currency prefix is removed; text without one is passed through as it is, de_DE
    // separators included.
    QTest::newRow("with currency") << "US $13.00" << std::optional<QString>(QStringLiteral("13.00"));
    QTest::newRow("plain") << "1.234,50" << std::optional<QString>(QStringLiteral("1.234,50"));
    // A MinBid without a digit gives an empty string, whereas an empty MinBid gives nullopt.
    QTest::newRow("no digit") << "none" << std::optional<QString>(QString());
    QTest::newRow("empty") << "" << std::optional<QString>();
}

void TestBidSetup::minBidForBox()
{
    QFETCH(QString, minBid);
    QFETCH(std::optional<QString>, box);
    Home h;
    h.item(kFirst).MinBid = minBid;
    BidSetup setup(h.state, h.items, one(kFirst));
    QCOMPARE(setup.minBidForBox(), box);
}

// The grid's selected rows become the numbers of their items, in row order, with the current row's.
void TestBidSetup::selectionFromGrid()
{
    Home h;
    h.items.append(Home::plainItem(QStringLiteral("4544444444")));
    h.items[4].Category = QStringLiteral("Other"); // not shown
    std::swap(h.items[1], h.items[3]);            // rows: kThird, kSecond, kFirst
    RemainingTime remaining(h.state, h.items);
    RemainingTimeText times(h.state, h.items, remaining);
    ItemGridData grid(h.state, h.items, times);
    // Rebuilt for the General category, so the item in Other is left out and three rows remain.
    grid.rebuild(QStringLiteral("General"));
    QCOMPARE(grid.GridRowCount(), 3);

    // Grid rows count from 1: row 2 is kSecond, and the selection end at row 5 lies past the three
    // rows.
    grid.setCurrentCell(2, TitleColumn);
    grid.setSelectionEnd(5, TitleColumn); // beyond the items: clipped
    // Called after the cells are set and before the selection is read by fromGrid.
    grid.Get_GridSelection();
    grid.SelectedRow = 2;
    // As the window hands the grid's selection to the dialog.
    const auto fromGrid = [&grid] {
        // several follows SelKind equal to 2, and the current item is the key of SelectedRow.
        return BidSetup::Selection::of(grid.selectedItems(), grid.keyOfRow(grid.SelectedRow), grid.SelKind == 2);
    };
    BidSetup::Selection sel = fromGrid();
    // Rows 2 to 3 survive the clipping, in row order: kSecond, then kFirst.
    QCOMPARE(sel.itemNumbers, (QStringList{kSecond, kFirst}));
    QCOMPARE(sel.currentItem, kSecond);
    QVERIFY(sel.several);

    // Moving the current cell to row 1 and reading the selection again leaves kThird alone, with
    // several false.
    grid.setCurrentCell(1, TitleColumn);
    grid.Get_GridSelection();
    grid.SelectedRow = 1;
    sel = fromGrid();
    QCOMPARE(sel.itemNumbers, QStringList{kThird});
    QCOMPARE(sel.currentItem, kThird);
    QVERIFY(!sel.several);
}

// Supplies main with a QCoreApplication and no GUI; the moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(TestBidSetup)
#include "tst_bidsetup.moc"
