/*
 * Drives the bid set-up dialog through its widgets against a simulated auction site, one fresh
 * fixture per test. Fixture builds the whole chain (cookie jar, HTTP exchange, sign-in, remaining
 * time, validation and placement) on the Home state and points every site host at the sandbox. It
 * then opens a BidForm whose message and yes/no boxes are captured by Prompts instead of shown.
 * Tests type into the dialog's controls, found by object name, and click them. They then check the
 * labels, the indicator, the item in memory and as stored, the settings, the op log and the
 * requests the site received. Manual-mode tests wait on the dialog's busy flag until a validation
 * or placement exchange ends.
 */
#include "engine/BidSetupFixture.h"

#include "common/LocaleValues.h"
#include "core/RemainingTime.h"
#include "engine/BidPlacement.h"
#include "engine/BidValidation.h"
#include "engine/ui/BidForm.h"
#include "net/CookieJar.h"
#include "net/HttpExchange.h"
#include "net/PasswordStore.h"
#include "net/SignIn.h"
#include "net/SiteHosts.h"
#include "sandbox/Auctions.h"
#include "sandbox/BidPages.h"
#include "sandbox/Knob.h"
#include "sandbox/Members.h"
#include "sandbox/SignInPages.h"
#include "sandbox/Site.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace bidsetup;

namespace {

// The dialog's boxes, recorded instead of shown.
struct Prompts : BidFormPrompts
{
    // Every notice passed to message(), in order, so a test can check both count and text.
    QList<BidNotice> messages;
    QList<BidNotice> questions;
    // The single answer returned to every yes/no question; tests set it before the click that
    // asks.
    bool answer = false;
    void message(QWidget *, const BidNotice &notice) override { messages.append(notice); }
    bool askYesNo(QWidget *, const BidNotice &notice) override
    {
        questions.append(notice);
        return answer;
    }
};

// The home of the bid set-up, talking to the simulated site where "bob" (and "alice") are members
// and the first item is a running auction.
struct Fixture : Home
{
    // The cookie file lives under the fixture's system path and reads time from the fixture's
    // clock.
    CookieJar jar{paths.system(QStringLiteral("ql2upsc.dat")), &clock};
    sandbox::Site site;
    HttpExchange exchange{state, jar};
    SignIn signIn{state, exchange, port};
    RemainingTime remaining{state, items};
    BidValidation validation{state, items, remaining, exchange, signIn};
    BidPlacement placement{state, items, exchange, signIn, remaining};
    Prompts prompts;
    std::unique_ptr<BidForm> form;

    // Order matters: the sign-in and bid pages are installed before the site starts, and the hosts
    // are written to settings before any exchange reads them.
    Fixture()
    {
        // A short retry delay keeps failing exchanges from stretching a test.
        exchange.setRetryDelayMs(50);
        sandbox::SignInPages::install(site);
        sandbox::BidPages::install(site);
        site.start();
        const QList<QPair<SiteHosts::Host, QString>> map = {
            {SiteHosts::Item, QStringLiteral("item")},     {SiteHosts::SignIn, QStringLiteral("signin")},
            {SiteHosts::Member, QStringLiteral("member")}, {SiteHosts::Adult, QStringLiteral("adult")},
            {SiteHosts::Bid, QStringLiteral("bid")}};
        // Each site host setting is set to the sandbox URL for that host's name, so every request
        // the code under test sends reaches the simulation.
        for (const auto &m : map)
            settings.setValue(QStringLiteral("Hosts"), SiteHosts::settingKey(m.first), site.url(m.second));
        // Each member signs in with its own name plus "-Pa55". The same password is registered on
        // the site and stored encoded under "Users", so sign-in can succeed for either member.
        for (const QString &member : {kBob, QStringLiteral("alice")}) {
            const QString password = member + QStringLiteral("-Pa55");
            sandbox::Members::of(site).setMember(member, password);
            settings.setValue(QStringLiteral("Users"), member, Encode_Password(state, password));
        }
        // The first item becomes a live auction ending one hour after the sandbox's now, with
        // start and current price both 100.
        sandbox::Auctions &auctions = sandbox::Auctions::of(site);
        sandbox::Auction a;
        a.item = kFirst;
        a.endMs = auctions.nowMs() + 3600 * 1000;
        a.startPrice = a.price = 100;
        auctions.set(a);
    }

    // Builds the dialog over the fixture's validation and placement, routes its boxes to prompts,
    // and shows it. remoteAcctOK false leaves the mail option disabled (see enablement). The
    // dialog is shown and exposed first because mouse clicks and widget geometry, as used in
    // leadTimeSpin, need a real window.
    BidForm &open(BidSetup::Selection sel, bool remoteAcctOK = true)
    {
        form = std::make_unique<BidForm>(BidForm::Context{state, items, &validation, &placement, remoteAcctOK, 0x00C0FFEE},
                                         std::move(sel));
        form->setPrompts(&prompts);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            qWarning("the dialog was not shown");
        return *form;
    }
    // Selects one item as both the list and the current item, with the third selection field
    // false.
    BidForm &openOne(const QString &n = kFirst) { return open({{n}, n, false}); }

    // Looks a control up by object name. A missing name aborts the run with qFatal rather than
    // handing a null pointer to the test.
    template <typename T> T *w(const char *name) const
    {
        T *found = form->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QLineEdit *edit(const char *name) const { return w<QLineEdit>(name); }
    QLabel *label(const char *name) const { return w<QLabel>(name); }
    QCheckBox *check(const char *name) const { return w<QCheckBox>(name); }
    void click(const char *name) { QTest::mouseClick(w<QPushButton>(name), Qt::LeftButton); }
    // A click on a button that runs an exchange, and the wait for its end.
    void clickAndWait(const char *name)
    {
        click(name);
        QTRY_VERIFY(!form->busy());
    }
    // A click on a check box's indicator.
    void tick(const char *name)
    {
        QCheckBox *c = check(name);
        // x = 6 at half the height lands on the indicator at the box's left edge, not on the
        // centre that QTest clicks by default.
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(6, c->height() / 2));
    }
    // Clears first so the keys replace the old text. keyClicks sends real key events, so the
    // dialog reacts as to typing.
    void type(const char *name, const QString &text)
    {
        edit(name)->clear();
        QTest::keyClicks(edit(name), text);
    }
    // The indicator shown (0 in progress, 1 validated, 2 not validated); -1 when not exactly one.
    int indicator() const
    {
        int shown = -1;
        for (int k = 0; k < 3; ++k) {
            const bool box = !w<QFrame>(QStringLiteral("ValStatusBox%1").arg(k).toLatin1())->isHidden();
            const bool lab = !label(QStringLiteral("ValStatusLab%1").arg(k).toLatin1())->isHidden();
            if (box != lab)
                return -1;
            if (box) {
                if (shown != -1)
                    return -1;
                shown = k;
            }
        }
        return shown;
    }
    // Reads the bids the sandbox's bid pages recorded as placed, one JSON object each.
    QList<QJsonObject> placements()
    {
        QList<QJsonObject> out;
        for (const QJsonValue &v : sandbox::BidPages::placements(site))
            out.append(v.toObject());
        return out;
    }
};

// The member initialiser runs before the body, so previous holds the default locale as it was
// before setDefault. The destructor puts it back so later tests see it unchanged.
struct LocaleScope
{
    QLocale previous;
    explicit LocaleScope(const QString &name) { QLocale::setDefault(QLocale(name)); }
    ~LocaleScope() { QLocale::setDefault(previous); }
};

} // namespace

class TestBidForm : public QObject
{
    Q_OBJECT
private slots:
    // A new Fixture for each test function and each data row, so site, settings, items and prompts
    // never carry over.
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    void initialStates();
    void openingFillsBoxes();
    void severalItems();
    void enablement();
    void leadTimeSpin();
    void enterBidStores();
    void longMaximumKeptWhole();
    void belowMinimumAsked();
    void belowMinimumDefaultsToNo();
    void enterBidRefuses_data();
    void enterBidRefuses();
    void leavingStoresNothing_data();
    void leavingStoresNothing();
    void cancelBid();
    void minimumBidClick();
    void manualModeToggles();
    void writtenFromOutside();
    void manualValidateAndPlace();
    void manualValidationFails();
    void placeFromValidatingMember();
    void placeNotValidated();
    void buttonsWaitForValidation();
    void validationWithoutSignIn();
    void goneWhileTheExchangeWaits_data();
    void goneWhileTheExchangeWaits();

private:
    std::unique_ptr<Fixture> f;
};

// Checks the dialog as first opened: no close button, modal, flagged open in state, the regular
// panel shown, and the indicator at not validated.
void TestBidForm::initialStates()
{
    BidForm &form = f->openOne();
    // The close-button hint is cleared, so the window cannot be closed from its title bar.
    QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(form.isModal());
    QVERIFY(f->state.BidFormOpen);
    QVERIFY(!f->w<QWidget>("RegBidDisplay")->isHidden());
    QVERIFY(f->w<QWidget>("SnipeBidDisplay")->isHidden());
    // Not validated yet. The other tests read the indicator by its number: each number says what it means.
    QCOMPARE(f->indicator(), 2);
    const QStringList says{QStringLiteral("Bid Validation in Progress"), QStringLiteral("Bid Validated"),
                           QStringLiteral("Bid NOT Validated")};
    for (int k = 0; k < 3; ++k)
        QCOMPARE(f->label(QStringLiteral("ValStatusLab%1").arg(k).toLatin1())->text(), says[k]);
    QVERIFY(!f->check("AutoInc")->isChecked());
    // The amount box takes ten characters as typed and the quantity two. longMaximumKeptWhole
    // checks that a longer stored maximum is still shown whole.
    QCOMPARE(f->edit("MaxBidAmt")->maxLength(), 10);
    QCOMPARE(f->edit("ItemQtyBox")->maxLength(), 2);
    // The lead time is typed as well as spun.
    QVERIFY(!f->edit("BidTime")->isReadOnly());
    QVERIFY(f->w<QPushButton>("ManBid")->isEnabled());
}

void TestBidForm::openingFillsBoxes()
{
    // The locale values are reloaded after the locale changes, so amounts are shown with German
    // separators.
    LocaleScope scope(QStringLiteral("de_DE"));
    loadLocaleValues(f->state);
    AuctionItem &it = f->item(kFirst);
    it.MyBid = QStringLiteral("1,234.50");
    // 3725 seconds is 1 hour, 2 minutes and 5 seconds, hence "01:02:05" in BidTime.
    it.BidSecs = 3725;
    it.BidQty = QStringLiteral("2");
    it.IntelliBidFlag = 1;
    // NotifyFlags "2" shows as the shutdown option ticked and the mail option clear.
    it.NotifyFlags = QStringLiteral("2");
    f->openOne();
    QCOMPARE(f->label("ItemInfoLab")->text(), QStringLiteral("Item 4511111111 - Item 1"));
    QCOMPARE(f->label("AucEndsLab")->text(), QStringLiteral(" Auction Ends:  Mar-13-05  18:00:00"));
    QCOMPARE(f->label("MinBidLab")->text(), QStringLiteral("Minimum Bid: US $13.00"));
    QCOMPARE(f->label("HibidLab")->text(), QStringLiteral("High Bid: US 12.50"));
    QCOMPARE(f->edit("MaxBidAmt")->text(), QStringLiteral("1.234,50"));
    QCOMPARE(f->edit("BidTime")->text(), QStringLiteral("01:02:05"));
    QCOMPARE(f->edit("ItemQtyBox")->text(), QStringLiteral("2"));
    QVERIFY(f->check("IBOpt")->isChecked());
    QVERIFY(!f->check("chkEmailOpt")->isChecked());
    QVERIFY(f->check("chkShutDnOpt")->isChecked());
    // The expected colour is the context's 0x00C0FFEE read low byte first as red, green, blue: EE,
    // FF, C0.
    for (const char *box : {"MaxBidAmt", "ItemQtyBox", "BidTime"})
        QCOMPARE(f->edit(box)->palette().color(QPalette::Base), QColor(0xEE, 0xFF, 0xC0));
}

// With two items selected, the current item is the second, so its maximum fills the amount box.
// The per-item labels are hidden and Manual Mode is disabled.
void TestBidForm::severalItems()
{
    f->item(kSecond).MyBid = QStringLiteral("20.00");
    f->open({{kFirst, kSecond}, kSecond, true});
    QCOMPARE(f->label("ItemInfoLab")->text(), QStringLiteral("       ******* Multiple Items Selected *******"));
    QCOMPARE(f->label("HibidLab")->text(), QStringLiteral("Enter your maximum bid for\nall items selected."));
    for (const char *hidden : {"TimeRemainLab", "AucEndsLab", "MinBidLab"})
        QVERIFY2(f->label(hidden)->isHidden(), hidden);
    QVERIFY(!f->w<QPushButton>("ManBid")->isEnabled());
    QCOMPARE(f->edit("MaxBidAmt")->text(), QStringLiteral("20.00"));
}

// Auto-dial off for DSL or cable until Ctrl+Shift and a key; the mail box off without a mail account.
void TestBidForm::enablement()
{
    f->settings.setValue(QStringLiteral("Options"), QStringLiteral("AutoDialType"), QStringLiteral("2"));
    f->open({{kFirst}, kFirst, false}, false);
    QVERIFY(!f->check("AutoDial")->isEnabled());
    QVERIFY(!f->check("chkEmailOpt")->isEnabled());
    QVERIFY(f->check("chkShutDnOpt")->isEnabled());
    QTest::keyClick(f->edit("MaxBidAmt"), Qt::Key_A, Qt::ShiftModifier);
    QVERIFY(!f->check("AutoDial")->isEnabled());
    QTest::keyClick(f->edit("MaxBidAmt"), Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier);
    QVERIFY(f->check("AutoDial")->isEnabled());
    QVERIFY(!f->check("chkEmailOpt")->isEnabled());

    // Enabled so, the box is asked about and stored (a maximum above the item's minimum bid).
    f->type("MaxBidAmt", QStringLiteral("14"));
    f->prompts.answer = true;
    f->click("OKBid");
    QCOMPARE(f->prompts.questions, QList<BidNotice>{BidSetupText::AutoDialQuestion});
    QCOMPARE(f->item(kFirst).AutoDialFlag, qint16(1));
}

// The spin is a scroll bar whose value is back at 15000 after each step. Each arrow therefore
// changes only the field under the caret.
void TestBidForm::leadTimeSpin()
{
    f->openOne();
    QLineEdit *time = f->edit("BidTime");
    QScrollBar *spin = f->w<QScrollBar>("VScroll1");
    QCOMPARE(time->text(), QStringLiteral("00:00:15"));
    // The caret starts in the seconds.
    spin->triggerAction(QAbstractSlider::SliderSingleStepSub); // upper arrow
    QCOMPARE(time->text(), QStringLiteral("00:00:16"));
    QCOMPARE(spin->value(), 15000);
    // A click at the start of the text puts the caret in the hours.
    const QFontMetrics fm(time->font());
    // The text is drawn centred, so its left edge is half the unused width in from the box's left.
    const int textLeft = (time->width() - fm.horizontalAdvance(time->text())) / 2;
    QTest::mouseClick(time, Qt::LeftButton, {}, QPoint(textLeft + 1, time->height() / 2));
    QCOMPARE(time->cursorPosition(), 0);
    spin->triggerAction(QAbstractSlider::SliderSingleStepAdd); // lower arrow
    // The lower arrow on hours 00 wraps to 23. The lead time becomes 23 × 3600 + 16 = 82816
    // seconds.
    QCOMPARE(time->text(), QStringLiteral("23:00:16"));
    QCOMPARE(f->form->leadSecs(), qint64(23 * 3600 + 16));
    QCOMPARE(spin->value(), 15000);
}

void TestBidForm::enterBidStores()
{
    LocaleScope scope(QStringLiteral("de_DE"));
    loadLocaleValues(f->state);
    f->item(kFirst).BidUiid = QStringLiteral("u1");
    BidForm &form = f->openOne();
    // Typed in German form, "1.234,5" is stored in the canonical form "1,234.50" whatever the
    // locale.
    f->type("MaxBidAmt", QStringLiteral("1.234,5"));
    f->type("ItemQtyBox", QStringLiteral("3"));
    f->tick("IBOpt");
    f->tick("chkEmailOpt");
    // One upper-arrow step takes the default 15 seconds to 16, which is stored in BidSecs and in
    // "LastBidTime".
    f->w<QScrollBar>("VScroll1")->triggerAction(QAbstractSlider::SliderSingleStepSub);
    f->prompts.answer = true;
    f->click("OKBid");

    QVERIFY(f->prompts.messages.isEmpty());
    QCOMPARE(f->prompts.questions, QList<BidNotice>{BidSetupText::AutoDialQuestion});
    QVERIFY(f->check("AutoDial")->isChecked());
    // stored() reads what the dialog saved, not the item in memory, so these checks prove OK wrote
    // the item out.
    const AuctionItem it = f->stored(kFirst);
    QCOMPARE(it.MyBid, QStringLiteral("1,234.50"));
    QCOMPARE(it.BidQty, QStringLiteral("3"));
    QCOMPARE(it.BidSecs, 16);
    QCOMPARE(it.IntelliBidFlag, qint16(1));
    // With the mail box ticked and the shutdown box left clear, the flags are stored as "1".
    QCOMPARE(it.NotifyFlags, QStringLiteral("1"));
    QCOMPARE(it.AutoDialFlag, qint16(1));
    QCOMPARE(it.BidUiid, QStringLiteral("u1"));
    QCOMPARE(f->settings.value(QStringLiteral("Options"), QStringLiteral("LastBidTime")), QStringLiteral("16"));
    QVERIFY(form.isHidden());
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(!f->state.BidFormOpen);
    // One accepted Enter Bid triggers exactly one reload.
    QCOMPARE(f->reloads, 1);
}

// A maximum longer than the ten characters the box takes as typed is shown whole and stored
// unchanged; the site's least bid goes into the box whole as well.
void TestBidForm::longMaximumKeptWhole()
{
    f->item(kFirst).MyBid = QStringLiteral("1,234,567.89");
    f->openOne();
    QCOMPARE(f->edit("MaxBidAmt")->text(), QStringLiteral("1,234,567.89"));
    f->click("OKBid");
    QVERIFY(f->prompts.messages.isEmpty());
    QCOMPARE(f->stored(kFirst).MyBid, QStringLiteral("1,234,567.89"));

    // A second opening of the same item. In manual mode with AutoInc ticked, a failed validation
    // writes the site's 12-character minimum into the box uncut.
    BidForm &again = f->openOne();
    f->click("ManBid");
    f->tick("AutoInc");
    again.bidFormNotValidated(0.5, QStringLiteral("2,345,678.90"));
    QCOMPARE(f->edit("MaxBidAmt")->text(), QStringLiteral("2,345,678.90"));
}

// A maximum below the item's minimum bid: the question names both; No leaves the dialog open with
// nothing stored, Yes stores the maximum as typed.
void TestBidForm::belowMinimumAsked()
{
    LocaleScope scope(QStringLiteral("en_US"));
    loadLocaleValues(f->state);
    // The raised minimum is saved first, so before matches what a refused bid must leave stored.
    f->item(kFirst).MinBid = QStringLiteral("500.00");
    f->items.Save_Auction_Items(false);
    const AuctionItem before = f->stored(kFirst);
    BidForm &form = f->openOne();
    f->type("MaxBidAmt", QStringLiteral("6"));
    f->prompts.answer = false;
    f->click("OKBid");
    // The typed "6" is formatted as "6.00" before it is put into the question next to the minimum.
    const BidNotice asked = BidSetupText::BelowMinimumQuestion(QStringLiteral("6.00"), QStringLiteral("500.00"));
    QCOMPARE(asked.text, QStringLiteral("Your maximum bid of 6.00 is below the minimum bid of 500.00.\nKeep this maximum bid?"));
    QCOMPARE(f->prompts.questions, QList<BidNotice>{asked});
    QVERIFY(f->prompts.messages.isEmpty());
    QVERIFY(form.isVisible());
    QVERIFY(f->state.BidFormOpen);
    QCOMPARE(f->stored(kFirst), before);

    // With Yes the same question is asked again on the second click, then the auto-dial question,
    // so three questions are recorded in all.
    f->prompts.answer = true;
    f->click("OKBid");
    QCOMPARE(f->prompts.questions.size(), 3); // again, then the auto-dial question
    QCOMPARE(f->prompts.questions[1], asked);
    QCOMPARE(f->prompts.questions[2], BidSetupText::AutoDialQuestion);
    QVERIFY(f->prompts.messages.isEmpty());
    QVERIFY(form.isHidden());
    QCOMPARE(f->stored(kFirst).MyBid, QStringLiteral("6.00"));
}

// The real question box: No, the answer that stores nothing, is its default, so Return keeps nothing.
void TestBidForm::belowMinimumDefaultsToNo()
{
    LocaleScope scope(QStringLiteral("en_US"));
    loadLocaleValues(f->state);
    f->item(kFirst).MinBid = QStringLiteral("500.00");
    f->items.Save_Auction_Items(false);
    const AuctionItem before = f->stored(kFirst);
    BidForm &form = f->openOne();
    // No prompts object, so the dialog shows a real QMessageBox whose event loop blocks the click
    // below.
    form.setPrompts(nullptr);
    f->type("MaxBidAmt", QStringLiteral("6"));
    QString title;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    int tries = 500;
    // The box appears only inside the click, so a timer polls for it every 10 ms, up to 500 tries
    // (about five seconds). Once found, it records the title and default button and presses
    // Return.
    std::function<void()> answer = [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            if (--tries > 0)
                QTimer::singleShot(10, answer);
            return;
        }
        title = box->windowTitle();
        defaultButton = box->standardButton(box->defaultButton());
        QTest::keyClick(box, Qt::Key_Return);
    };
    QTimer::singleShot(10, answer);
    f->click("OKBid");
    QCOMPARE(title, QStringLiteral("Maximum Below Minimum Bid"));
    QCOMPARE(defaultButton, QMessageBox::No);
    QVERIFY(form.isVisible());
    QCOMPARE(f->stored(kFirst), before);
}

// Each row gives an amount, a quantity and whether the lead time is spun to zero, with the one
// message and title expected. In en_US "12,34" is not a valid amount, while blanks get a different
// message from an empty box.
void TestBidForm::enterBidRefuses_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<bool>("zeroTime");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::newRow("missing") << "" << "1" << false << "Error! Missing Bid Amount!" << "";
    QTest::newRow("blanks") << "   " << "1" << false << "Error! Improper Bid Amount." << "Improper Bid Amount";
    QTest::newRow("no amount") << "12,34" << "1" << false << "Error! Improper Bid Amount." << "Improper Bid Amount";
    QTest::newRow("quantity") << "12" << "0" << false << "Invalid Item Quantity" << "";
    QTest::newRow("lead time") << "12" << "1" << true << "Warning! Bid Time is Set to Zero" << "Bid Time Error";
}

void TestBidForm::enterBidRefuses()
{
    QFETCH(QString, amount);
    QFETCH(QString, qty);
    QFETCH(bool, zeroTime);
    QFETCH(QString, message);
    QFETCH(QString, title);
    LocaleScope scope(QStringLiteral("en_US"));
    const AuctionItem before = f->item(kFirst);
    BidForm &form = f->openOne();
    f->type("MaxBidAmt", amount);
    f->type("ItemQtyBox", qty);
    if (zeroTime) {
        // Fifteen lower-arrow steps take the default 00:00:15 down to 00:00:00.
        for (int k = 0; k < 15; ++k)
            f->w<QScrollBar>("VScroll1")->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(f->edit("BidTime")->text(), QStringLiteral("00:00:00"));
    }
    f->click("OKBid");
    QCOMPARE(f->prompts.messages.size(), 1);
    QCOMPARE(f->prompts.messages.first().text, message);
    QCOMPARE(f->prompts.messages.first().title, title);
    QVERIFY(f->prompts.questions.isEmpty());
    QVERIFY(form.isVisible());
    QVERIFY(f->state.BidFormOpen);
    // A refused Enter Bid changes neither the item in memory nor the stored item, and triggers no
    // reload.
    QCOMPARE(f->item(kFirst), before);
    QCOMPARE(f->stored(kFirst), before);
    QCOMPARE(f->reloads, 0);
}

// The three ways out: the Exit button, Escape in a box, and close() on the window.
void TestBidForm::leavingStoresNothing_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("Exit") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("window close") << 2;
}

// Edits made before leaving are dropped: the dialog is rejected, and the item, the stored copy and
// "LastBidTime" stay as they were.
void TestBidForm::leavingStoresNothing()
{
    QFETCH(int, how);
    const AuctionItem before = f->item(kFirst);
    BidForm &form = f->openOne();
    f->type("MaxBidAmt", QStringLiteral("99"));
    f->tick("IBOpt");
    if (how == 0)
        f->click("Exit");
    else if (how == 1)
        QTest::keyClick(f->edit("MaxBidAmt"), Qt::Key_Escape);
    else
        form.close();
    QVERIFY(form.isHidden());
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QVERIFY(!f->state.BidFormOpen);
    QCOMPARE(f->item(kFirst), before);
    QCOMPARE(f->stored(kFirst), before);
    QVERIFY(!f->settings.contains(QStringLiteral("Options"), QStringLiteral("LastBidTime")));
    QVERIFY(f->prompts.messages.isEmpty() && f->prompts.questions.isEmpty());
}

void TestBidForm::cancelBid()
{
    for (const QString &n : {kFirst, kSecond}) {
        f->item(n).MyBid = QStringLiteral("12.00");
        f->item(n).BidSecs = 20;
        f->item(n).BidStatus = SnipeStatus::BidValidated;
    }
    // With several items selected, Cancel Bid resets every selected item to its plain form without
    // asking and logs one multiple-cancellation line.
    BidForm &form = f->open({{kFirst, kSecond}, kFirst, true});
    f->click("CancelBid");
    QVERIFY(f->prompts.questions.isEmpty()); // no confirmation
    QVERIFY(form.isHidden());
    QVERIFY(!f->state.BidFormOpen);
    for (const QString &n : {kFirst, kSecond})
        QCOMPARE(f->stored(n), Home::plainItem(n));
    QCOMPARE(f->opLogLines().last(), QStringLiteral("Multiple Bid Cancellation"));
}

// A click on the minimum label copies the minimum into the amount box without its "US $" prefix.
void TestBidForm::minimumBidClick()
{
    f->openOne();
    f->type("MaxBidAmt", QStringLiteral("5"));
    QTest::mouseClick(f->label("MinBidLab"), Qt::LeftButton);
    QCOMPARE(f->edit("MaxBidAmt")->text(), QStringLiteral("13.00"));
    // A minimum bid refreshed meanwhile is the one taken.
    f->item(kFirst).MinBid = QStringLiteral("US $14.50");
    QTest::mouseClick(f->label("MinBidLab"), Qt::LeftButton);
    QCOMPARE(f->edit("MaxBidAmt")->text(), QStringLiteral("14.50"));
}

// The ManBid button swaps the regular and snipe panels and its own caption each time it is
// clicked.
void TestBidForm::manualModeToggles()
{
    BidForm &form = f->openOne();
    f->click("ManBid");
    QVERIFY(form.manualMode());
    QVERIFY(f->w<QWidget>("RegBidDisplay")->isHidden());
    QVERIFY(!f->w<QWidget>("SnipeBidDisplay")->isHidden());
    QCOMPARE(f->w<QPushButton>("ManBid")->text(), QStringLiteral("Auto Mode"));
    f->click("ManBid");
    QVERIFY(!f->w<QWidget>("RegBidDisplay")->isHidden());
    QVERIFY(f->w<QWidget>("SnipeBidDisplay")->isHidden());
    QCOMPARE(f->w<QPushButton>("ManBid")->text(), QStringLiteral("Manual Mode"));
}

// Drives the setters the validation code calls on the dialog and checks what each writes.
void TestBidForm::writtenFromOutside()
{
    BidForm &form = f->openOne();
    form.setTimeRemaining(QStringLiteral("Time Remaining: 1 Day 02:03:04"));
    QCOMPARE(f->label("TimeRemainLab")->text(), QStringLiteral("Time Remaining: 1 Day 02:03:04"));
    form.setBidFormLabels(QStringLiteral("Minimum Bid: US $20.00"), QStringLiteral("High Bid: US 19.00"));
    QCOMPARE(f->label("MinBidLab")->text(), QStringLiteral("Minimum Bid: US $20.00"));
    QCOMPARE(f->label("HibidLab")->text(), QStringLiteral("High Bid: US 19.00"));

    // A failed validation with the snipe panel shown: only the minimum.
    f->type("MaxBidAmt", QStringLiteral("5"));
    // Outside manual mode a failed validation rewrites only the minimum label. The amount box and
    // the elapsed time stay unchanged.
    form.bidFormNotValidated(1.5, QStringLiteral("21.00"));
    QCOMPARE(f->label("MinBidLab")->text(), QStringLiteral("Minimum Bid: 21.00"));
    QCOMPARE(f->edit("MaxBidAmt")->text(), QStringLiteral("5"));
    QCOMPARE(f->label("ElaspedTime")->text(), QStringLiteral("Time:"));

    // In the manual panel: the indicator, the time, and with AutoInc the amount box as well.
    f->click("ManBid");
    // The elapsed time is shown as "Time: " plus the seconds: 0.5 gives ".5" and 3 gives "3.".
    form.bidFormValidated(0.5);
    QCOMPARE(f->indicator(), 1);
    QCOMPARE(f->label("ElaspedTime")->text(), QStringLiteral("Time: .5"));
    f->tick("AutoInc");
    form.bidFormNotValidated(3, QStringLiteral("22.00"));
    QCOMPARE(f->indicator(), 2);
    QCOMPARE(f->label("ElaspedTime")->text(), QStringLiteral("Time: 3."));
    QCOMPARE(f->edit("MaxBidAmt")->text(), QStringLiteral("22.00"));
    QCOMPARE(f->label("MinBidLab")->text(), QStringLiteral("Minimum Bid: 22.00"));
}

// The manual mode against the site: validated at once, then placed at once, and the dialog closes.
void TestBidForm::manualValidateAndPlace()
{
    // ItemUserID starts as "alice". Validation replaces it with kBob, the member whose session did
    // the validation.
    LocaleScope scope(QStringLiteral("en_US"));
    f->item(kFirst).ItemUserID = QStringLiteral("alice");
    BidForm &form = f->openOne();
    f->click("ManBid");
    // The "$" is stripped from the box after validation and the amount is stored with two decimals
    // as "1,234.50".
    f->type("MaxBidAmt", QStringLiteral("$1,234.5"));
    f->type("ItemQtyBox", QStringLiteral("1"));
    f->clickAndWait("ValidateBid");
    QVERIFY(f->prompts.messages.isEmpty());
    QCOMPARE(f->edit("MaxBidAmt")->text(), QStringLiteral("1,234.5"));
    const AuctionItem &it = f->item(kFirst);
    QCOMPARE(it.BidStatus, SnipeStatus::BidValidated);
    QCOMPARE(it.MyBid, QStringLiteral("1,234.50"));
    QCOMPARE(it.ItemUserID, kBob);
    QVERIFY(!it.BidKey.isEmpty());
    QCOMPARE(f->indicator(), 1);
    QVERIFY(f->label("ElaspedTime")->text().startsWith(QStringLiteral("Time: ")));
    QVERIFY(form.isVisible());

    // Placement closes the dialog. The site records one bid from kBob, and the stored item becomes
    // BidPlaced.
    f->clickAndWait("PlaceBid");
    QVERIFY(form.isHidden());
    QVERIFY(!f->state.BidFormOpen);
    const QList<QJsonObject> placed = f->placements();
    QCOMPARE(placed.size(), 1);
    QCOMPARE(placed.first().value(QLatin1String("user")).toString(), kBob);
    QCOMPARE(f->stored(kFirst).BidStatus, SnipeStatus::BidPlaced);
    QVERIFY(f->opLogLines().contains(QStringLiteral("Placing Manual Bid for Item - 4511111111")));
    QVERIFY(f->reloads >= 1);
}

void TestBidForm::manualValidationFails()
{
    LocaleScope scope(QStringLiteral("en_US"));
    loadLocaleValues(f->state);
    // The sandbox auction is given a high bidder and a price above the typed maximum, so
    // validation fails.
    sandbox::Auction &a = *sandbox::Auctions::of(f->site).find(kFirst);
    a.price = a.highMax = 1000;
    a.bids = 1;
    a.highBidder = QStringLiteral("carol");
    BidForm &form = f->openOne();
    f->click("ManBid");
    f->tick("AutoInc");
    f->type("MaxBidAmt", QStringLiteral("5"));
    f->clickAndWait("ValidateBid");
    QCOMPARE(f->item(kFirst).BidStatus, SnipeStatus::ValidationFailed);
    QCOMPARE(f->indicator(), 2);
    // With AutoInc ticked, the site's minimum replaces the typed 5 in the box and in the label.
    QCOMPARE(f->edit("MaxBidAmt")->text(), QStringLiteral("10.50"));
    QCOMPARE(f->label("MinBidLab")->text(), QStringLiteral("Minimum Bid: 10.50"));
    QVERIFY(form.isVisible());
    QVERIFY(f->state.BidFormOpen);

    // Place Bid refuses a bid that is not validated.
    f->clickAndWait("PlaceBid");
    QCOMPARE(f->prompts.messages.size(), 1);
    QCOMPARE(f->prompts.messages.first().text, QStringLiteral("Error! Bid Not Validated!"));
    QVERIFY(f->placements().isEmpty());
}

// A bid validated in one member's session is placed from that member, whoever is current now.
void TestBidForm::placeFromValidatingMember()
{
    f->item(kFirst).MyBid = QStringLiteral("12.00");
    // The bid is validated as kBob before the dialog opens. QCoro::waitFor runs the coroutine to
    // completion.
    QCOMPARE(QCoro::waitFor(f->validation.Validate_Bid(kFirst, kBob)).outcome, ValidationResult::Outcome::Validated);
    // The current user is switched, yet the placement below still goes out as kBob.
    f->state.UserID = QStringLiteral("alice");
    BidForm &form = f->openOne();
    f->click("ManBid");
    f->clickAndWait("PlaceBid");
    QVERIFY(form.isHidden());
    const QList<QJsonObject> placed = f->placements();
    QCOMPARE(placed.size(), 1);
    QCOMPARE(placed.first().value(QLatin1String("user")).toString(), kBob);
    QCOMPARE(f->item(kFirst).ItemUserID, kBob);
    QCOMPARE(sandbox::Auctions::of(f->site).find(kFirst)->highBidder, kBob);
}

// An item that is only pending gets the NotValidated notice on Place Bid, and nothing reaches the
// site.
void TestBidForm::placeNotValidated()
{
    f->item(kFirst).BidStatus = SnipeStatus::BidPending;
    BidForm &form = f->openOne();
    f->click("ManBid");
    f->clickAndWait("PlaceBid");
    QCOMPARE(f->prompts.messages, QList<BidNotice>{BidSetupText::NotValidated});
    QVERIFY(form.isVisible());
    QVERIFY(f->state.BidFormOpen);
    QVERIFY(f->placements().isEmpty());
}

// Clicks while the dialog's own validation waits for the site start nothing and store nothing: one
// exchange, and the key it brings is not wiped by an Enter Bid in between.
void TestBidForm::buttonsWaitForValidation()
{
    LocaleScope scope(QStringLiteral("en_US"));
    // The sandbox holds every POST to the bid host for 400 ms, keeping the validation exchange
    // open.
    sandbox::Knob slow;
    slow.host = QStringLiteral("bid");
    slow.method = "POST";
    slow.delayMs = 400;
    f->site.addKnob(slow);
    BidForm &form = f->openOne();
    f->click("ManBid");
    f->type("MaxBidAmt", QStringLiteral("12"));
    QStringList during;
    // At 150 ms, inside the 400 ms wait, every other button is clicked. The status is read before
    // and after those clicks, and both reads must still say ValidatingBid.
    QTimer::singleShot(150, &form, [&] {
        during.append(f->item(kFirst).BidStatus);
        f->click("ValidateBid");
        f->click("PlaceBid");
        f->click("ManBid");
        f->click("ManBid");
        f->click("CancelBid");
        during.append(f->item(kFirst).BidStatus);
    });
    f->clickAndWait("ValidateBid");
    QCOMPARE(during, (QStringList{SnipeStatus::ValidatingBid, SnipeStatus::ValidatingBid}));
    // One request on the bid host proves that the second Validate Bid started no exchange.
    QCOMPARE(f->site.requests(QStringLiteral("bid")).size(), 1);
    QCOMPARE(f->item(kFirst).BidStatus, SnipeStatus::BidValidated);
    QVERIFY(!f->item(kFirst).BidKey.isEmpty());
    QVERIFY(form.isVisible());
    QVERIFY(form.manualMode());
    QVERIFY(f->prompts.messages.isEmpty());
}

// A validation that ends without an answer for the dialog does not stay "in progress".
void TestBidForm::validationWithoutSignIn()
{
    // Sign-in is refused, so validation ends without an answer for the dialog. The item stays
    // ValidatingBid while the indicator falls back to not validated.
    sandbox::Members::of(f->site).setRefuseSignIn(true);
    f->openOne();
    f->click("ManBid");
    f->type("MaxBidAmt", QStringLiteral("12"));
    f->clickAndWait("ValidateBid");
    QCOMPARE(f->item(kFirst).BidStatus, SnipeStatus::ValidatingBid);
    QCOMPARE(f->indicator(), 2);
}

// Each row pairs the button pressed with the status the item must reach once the stalled exchange
// is shut down.
void TestBidForm::goneWhileTheExchangeWaits_data()
{
    QTest::addColumn<bool>("place"); // Place Bid on a validated bid, else Validate Bid
    QTest::addColumn<QString>("after"); // the item's status once the exchange has ended
    QTest::newRow("validation") << false << SnipeStatus::ValidationFailed;
    QTest::newRow("placement") << true << SnipeStatus::BidPlaced;
}

// The dialog goes while its exchange waits for the site (the program's end takes it): the exchange
// ends on its own, and nothing of the dialog is touched after its wait, nor a box shown.
void TestBidForm::goneWhileTheExchangeWaits()
{
    QFETCH(bool, place);
    QFETCH(QString, after);
    LocaleScope scope(QStringLiteral("en_US"));
    // For placement, the bid is validated first against the still-normal site.
    if (place) {
        f->item(kFirst).MyBid = QStringLiteral("12.00");
        QCOMPARE(QCoro::waitFor(f->validation.Validate_Bid(kFirst, kBob)).outcome, ValidationResult::Outcome::Validated);
    }
    // The bid host takes the request and never answers.
    sandbox::Knob stall;
    stall.host = QStringLiteral("bid");
    stall.stallAfter = 0;
    f->site.addKnob(stall);
    // The request count before the click, so the wait below sees the new request arrive.
    const qsizetype before = f->site.requests(QStringLiteral("bid")).size();
    f->openOne();
    f->click("ManBid");
    if (place) {
        f->click("PlaceBid");
    } else {
        f->type("MaxBidAmt", QStringLiteral("12"));
        f->click("ValidateBid");
    }
    // Waits until the stalled request has reached the site, so the dialog is still busy when it is
    // destroyed.
    QTRY_VERIFY_WITH_TIMEOUT(f->site.requests(QStringLiteral("bid")).size() > before, 30000);
    QVERIFY(f->form->busy());
    f->form.reset();
    // The exchange ends (as at the program's end): what waited on it goes on without the dialog.
    f->exchange.shutdown();
    QTRY_COMPARE_WITH_TIMEOUT(f->item(kFirst).BidStatus, after, 30000);
    // Runs the events still queued, so any box the ended exchange would show is recorded before
    // the check.
    QCoreApplication::processEvents();
    QVERIFY(f->prompts.messages.isEmpty());
    QVERIFY(!f->state.BidFormOpen);
}

// QTEST_MAIN builds the application object and runs every private slot above, with init and
// cleanup around each one.
QTEST_MAIN(TestBidForm)
#include "tst_bidform.moc"
