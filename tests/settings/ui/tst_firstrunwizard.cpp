// The first-run wizard: its pages and checks, the connection and sign-in test against the simulated site,
// Finish with and without an account; and the whole way from an empty profile through the wizard to a
// snipe the program places and wins on the simulated site, with nothing written into the settings by hand
// but the site's addresses.
#include "support/CoreProfile.h"
#include "support/EntryFolder.h"

#include "ScriptedPrompts.h"

#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "core/AddItem.h"
#include "core/AuctionItem.h"
#include "core/ItemList.h"
#include "engine/BidSetup.h"
#include "engine/Scheduler.h"
#include "net/PasswordStore.h"
#include "sandbox/Auctions.h"
#include "sandbox/BidPages.h"
#include "sandbox/ItemPages.h"
#include "sandbox/ProxyBidding.h"
#include "sandbox/SignInPages.h"
#include "settings/FirstRunSetup.h"
#include "settings/ui/FirstRunWizard.h"
#include "shell/MenuExt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>

#include <ctime>

namespace {
const QString crlf = QStringLiteral("\r\n");
}

class TestFirstRunWizard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup()
    {
        m_p.reset();
        QDir(m_user.filePath(QStringLiteral("config/chromium"))).removeRecursively();
    }
    void pagesAndAccountChecks();
    void signInTest();
    void noConnection();
    void finishWithoutAccount();
    void siteAndTimeZonePage_data();
    void siteAndTimeZonePage();
    void keyboardOnly();
    void finishRegistersTheBrowsersForTheProfile();
    void profileInTheTemporaryFolderGetsNoEntry();
    void firstStartWithTheSitesHostsFromOutside();
    void fromAnEmptyProfileToAWonSnipe();

private:
    // The wizard as the program builds it: its test asks the program's own connection check, which
    // tries the site's home host (here the simulated site, once it runs).
    std::unique_ptr<FirstRunWizard> wizard()
    {
        if (m_p->site.isRunning())
            m_p->settings().setValue(QStringLiteral("Hosts"), SiteHosts::settingKey(SiteHosts::Home),
                                     m_p->site.url(QStringLiteral("item")));
        auto w = std::make_unique<FirstRunWizard>(*m_p->core, &m_prompts);
        w->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        w->setTestPauseMs(0);
        w->setBrowserHost(host());
        return w;
    }
    // The account typed on page 1.
    static void typeAccount(FirstRunWizard &w, const QString &member, const QString &password, const QString &confirm)
    {
        QTest::keyClicks(w.UsersIDbox(), member);
        QTest::keyClicks(w.UsersPassBox(), password);
        QTest::keyClicks(w.UsersConfirmBox(), confirm);
    }

    std::unique_ptr<CoreProfile> m_p;
    ScriptedPrompts m_prompts;
    // The user's folders the browsers' manifests go to.
    QTemporaryDir m_user;
    // The browsers' host the wizard registers: the test's own, in a folder the entry may name.
    QString host() const { return m_temp.filePath(QStringLiteral("bin/quillon-browserhost")); }
    // The temporary folder of this test, where its profiles are: one that the browsers' entry may name
    // once the temporary folder is another (the system's own is one that any user can write, where no
    // entry is ever set up; so may be the build's).
    EntryFolder m_temp{QStringLiteral("firstrunwizard")};
};

void TestFirstRunWizard::initTestCase()
{
    qputenv("TZ", "America/New_York");
    tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Finish registers the browsers' entry in the user's folders: never the real ones.
    qputenv("HOME", m_user.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", m_user.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("PATH", "/nonexistent");
    // Without such a folder the profiles stay in the system's: only the entry's registration is not tested.
    if (m_temp.isValid())
        qputenv("TMPDIR", m_temp.path().toLocal8Bit());
}

void TestFirstRunWizard::init()
{
    m_p = std::make_unique<CoreProfile>();
    m_prompts = ScriptedPrompts();
}

void TestFirstRunWizard::pagesAndAccountChecks()
{
    auto w = wizard();
    QCOMPARE(w->windowTitle(), QStringLiteral("Quillon II New Installation Setup"));
    QCOMPARE(w->page(), 0);
    QVERIFY(!w->BackBtn()->isEnabled());
    QCOMPARE(w->labCountry()->text(), QStringLiteral("eBay Site: eBay US"));
    QVERIFY(w->TZoneLab()->text().startsWith(QStringLiteral("Time Zone: ")));
    w->NextBtn()->click();
    QCOMPARE(w->page(), 1);
    QVERIFY(w->BackBtn()->isEnabled());

    typeAccount(*w, QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("p"));
    QCOMPARE(w->confirmColour(), 255u);
    w->NextBtn()->click();
    QCOMPARE(w->page(), 1);
    QCOMPARE(m_prompts.messages,
             QStringList{QStringLiteral("Quillon II|Confirmation Password Doesn't Match Users Password")});
    QTest::keyClicks(w->UsersConfirmBox(), QStringLiteral("w"));
    QCOMPARE(w->confirmColour(), 40960u);
    w->NextBtn()->click();
    QCOMPARE(w->page(), 2);
    QVERIFY(w->ADType(0)->isChecked());
    w->NextBtn()->click();
    QCOMPARE(w->page(), 3);
    QVERIFY(!w->NextBtn()->isEnabled());
    w->BackBtn()->click();
    QCOMPARE(w->page(), 2);
    // Nothing is stored before Finish.
    QVERIFY(!QFile::exists(m_p->paths.settingsFile));
}

void TestFirstRunWizard::signInTest()
{
    sandbox::SignInPages::install(m_p->site);
    m_p->start();
    auto w = wizard();
    typeAccount(*w, QStringLiteral("Bob"), QStringLiteral("wrong"), QStringLiteral("wrong"));

    // The site refuses the password: the account is not kept, the page text comes back.
    w->cmdTest()->click();
    QVERIFY(!w->Finish()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(w->cmdTest()->isEnabled(), 20000);
    QVERIFY(!m_p->settings().contains(QStringLiteral("Users"), QStringLiteral("bob")));
    QCOMPARE(w->Setup(3)->text(), FirstRunWizard::pageText(3));
    QCOMPARE(m_prompts.texts(), QStringList{FirstRunWizard::SignInFailureText + QStringLiteral("Userid: Bob") + crlf
                                            + QStringLiteral("Password: *****") + crlf});

    w->UsersPassBox()->setText(QStringLiteral("pw"));
    w->UsersConfirmBox()->setText(QStringLiteral("pw"));
    // Pressed on its page, as the user does.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    for (int page = 0; page < 3; ++page)
        w->NextBtn()->click();
    QVERIFY(w->cmdTest()->isVisible());
    QTest::mouseClick(w->cmdTest(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(w->cmdTest()->isEnabled(), 20000);
    // The focus is back on the button, where the click put it.
    QCOMPARE(w->focusWidget(), w->cmdTest());
    QCOMPARE(w->Setup(3)->text(), QStringLiteral("Checking Internet Connection....") + crlf
                                      + QStringLiteral("Internet Connection OK....") + crlf
                                      + QStringLiteral("eBay Sign In Initiated for bob") + crlf
                                      + QStringLiteral("eBay Sign In Succeeded....") + crlf
                                      + QStringLiteral("Test Completed....") + crlf);
    // The tested account stays, protected.
    QVERIFY(PasswordStore::isProtected(m_p->settings().value(QStringLiteral("Users"), QStringLiteral("bob"))));
    QCOMPARE(m_prompts.messages.size(), 1);
}

void TestFirstRunWizard::noConnection()
{
    // The site's home host does not answer: a port nothing listens on.
    quint16 closed = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        closed = probe.serverPort();
    }
    m_p->settings().setValue(QStringLiteral("Hosts"), SiteHosts::settingKey(SiteHosts::Home),
                             QStringLiteral("http://127.0.0.1:%1").arg(closed));
    auto w = wizard();
    typeAccount(*w, QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("pw"));
    w->cmdTest()->click();
    QTRY_VERIFY_WITH_TIMEOUT(w->cmdTest()->isEnabled(), 20000);
    QCOMPARE(w->Setup(3)->text(), QStringLiteral("Checking Internet Connection....") + crlf
                                      + QStringLiteral("Internet Connection Failed....") + crlf);
    QCOMPARE(m_prompts.texts(), QStringList{FirstRunWizard::ConnectionFailureText});
    QVERIFY(!m_p->settings().contains(QStringLiteral("Users"), QStringLiteral("bob")));
}

void TestFirstRunWizard::finishWithoutAccount()
{
    auto w = wizard();
    w->Finish()->click();
    QCOMPARE(m_prompts.questions,
             QStringList{QStringLiteral("Setup Error|Your User ID and Password has not been properly setup! Do you still "
                                        "wish to exit?")});
    QCOMPARE(w->page(), 0);
    QVERIFY(!QFile::exists(m_p->paths.settingsFile));

    // Yes, exit: the settings are stored and the wizard ends, without a page that calls the set-up
    // completed.
    m_prompts.yesNo = {true};
    w->open();
    w->Finish()->click();
    QVERIFY(!w->isVisible());
    QCOMPARE(w->result(), int(QDialog::Accepted));
    QVERIFY(w->page() != 4);
    QVERIFY(m_p->state().UserID.isEmpty());
    QVERIFY(m_p->settings().keys(QStringLiteral("Users")).isEmpty());
    QCOMPARE(Keys::Options::Sound.text(m_p->settings()), QStringLiteral("1"));
    QCOMPARE(m_prompts.questions.size(), 2);
    QVERIFY(m_prompts.messages.isEmpty());
}

// The site shown is the one Finish stores, named as Setup names it; the page says where the site and
// the time zone are changed, and no text speaks of a browser this system doesn't have.
void TestFirstRunWizard::siteAndTimeZonePage_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("site");
    QTest::addColumn<qint64>("stored");
    QTest::newRow("C.UTF-8") << QLocale::c() << QStringLiteral("eBay US") << qint64(0);
    QTest::newRow("de_AT") << QLocale(QStringLiteral("de_AT")) << QStringLiteral("eBay Austria") << qint64(4);
    QTest::newRow("ja_JP") << QLocale(QStringLiteral("ja_JP")) << QStringLiteral("eBay US") << qint64(0);
}

void TestFirstRunWizard::siteAndTimeZonePage()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, site);
    QFETCH(qint64, stored);
    auto w = wizard();
    w->setLocale(locale);
    QCOMPARE(w->labCountry()->text(), QStringLiteral("eBay Site: ") + site);
    QStringList page3;
    for (const QLabel *l : w->Setup(3)->parentWidget()->findChildren<QLabel *>())
        page3.append(l->text());
    QVERIFY(page3.contains(FirstRunWizard::SiteHint));
    QVERIFY(page3.contains(FirstRunWizard::ZoneHint));
    QVERIFY(FirstRunWizard::SiteHint.contains(QStringLiteral("Setup")));
    QVERIFY(FirstRunWizard::ZoneHint.contains(QStringLiteral("system")));
    for (const QAbstractButton *b : w->findChildren<QAbstractButton *>())
        QVERIFY2(!b->text().contains(QStringLiteral("Internet Explorer")), qPrintable(b->text()));

    typeAccount(*w, QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("pw"));
    w->Finish()->click();
    QCOMPARE(Keys::Locale::SiteIndex.get(m_p->settings()), stored);
}

// Return goes on page by page and finishes; on the last page it leaves the wizard.
void TestFirstRunWizard::keyboardOnly()
{
    auto w = wizard();
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QTest::keyClick(w.get(), Qt::Key_Return);
    QCOMPARE(w->page(), 1);
    // The member page opens with the ID box taking the typing; Tab goes on to the passwords.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("bob"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pw"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pw"));
    QCOMPARE(w->UsersIDbox()->text(), QStringLiteral("bob"));
    QCOMPARE(w->UsersPassBox()->text(), QStringLiteral("pw"));
    QCOMPARE(w->UsersConfirmBox()->text(), QStringLiteral("pw"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(w->page(), 2);
    // Back on the member page, the ID box has the focus again.
    w->BackBtn()->click();
    QCOMPARE(QApplication::focusWidget(), w->UsersIDbox());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(w->page(), 2);
    // The keys go where the focus is, as the user's do: the last page opens on Finish, and Return there
    // finishes instead of running the test.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(w->page(), 3);
    QCOMPARE(QApplication::focusWidget(), w->Finish());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(w->page(), 4);
    QVERIFY(w->finished().accountStored);
    QTest::keyClick(w.get(), Qt::Key_Return);
    QVERIFY(!w->isVisible());
    QCOMPARE(w->result(), int(QDialog::Accepted));
    QVERIFY(m_prompts.messages.isEmpty());
}

void TestFirstRunWizard::finishRegistersTheBrowsersForTheProfile()
{
    if (!m_temp.isValid())
        QSKIP(qPrintable(m_temp.problem()));
    // Chromium is present for the user (its folder), Firefox and Chrome are not.
    const MenuExt::Folders folders = MenuExt::Folders::fromEnvironment();
    QVERIFY(QDir().mkpath(folders.configHome + QStringLiteral("/chromium")));
    const QString chromium = MenuExt::manifestPath(MenuExt::Browser::Chromium, folders);
    QFile::remove(chromium);

    // Skipped (no account): nothing is written.
    {
        auto w = wizard();
        m_prompts.yesNo = {true};
        w->open();
        w->Finish()->click();
        QCOMPARE(w->result(), int(QDialog::Accepted));
    }
    QVERIFY(!QFile::exists(chromium));

    // The profile is not in the temporary folder of the moment.
    const QByteArray temp = qgetenv("TMPDIR");
    qputenv("TMPDIR", m_temp.filePath(QStringLiteral("elsewhere")).toLocal8Bit());
    auto w = wizard();
    typeAccount(*w, QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("pw"));
    w->Finish()->click();
    qputenv("TMPDIR", temp);
    QCOMPARE(w->page(), 4);
    QVERIFY(m_prompts.messages.isEmpty());
    QFile f(chromium);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The manifest starts the host on this profile, not the default one.
    const QString started = QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("path")).toString();
    QCOMPARE(started, m_p->paths.system(QStringLiteral("browserhost-launcher")));
    QFile launcher(started);
    QVERIFY(launcher.open(QIODevice::ReadOnly));
    QVERIFY(launcher.readAll().contains("QUILLON_HOME='" + QFile::encodeName(m_p->paths.dataDir) + "' exec '"
                                        + QFile::encodeName(host()) + "'"));
    QVERIFY(!QFileInfo::exists(MenuExt::manifestPath(MenuExt::Browser::Firefox, folders)));
    QVERIFY(!QFileInfo::exists(folders.configHome + QStringLiteral("/google-chrome")));
    QVERIFY(!QFileInfo::exists(folders.home + QStringLiteral("/.mozilla")));
}

void TestFirstRunWizard::profileInTheTemporaryFolderGetsNoEntry()
{
    // The demo's profile (scripts/run) is in the temporary folder, gone when the demo ends; the program
    // (here its browsers' host) is not: the temporary folder is one below the test's own folder.
    const QByteArray temp = qgetenv("TMPDIR");
    const auto restore = qScopeGuard([&temp] { qputenv("TMPDIR", temp); });
    if (m_temp.isValid()) {
        QVERIFY(QDir().mkpath(m_temp.filePath(QStringLiteral("tmp"))));
        qputenv("TMPDIR", m_temp.filePath(QStringLiteral("tmp")).toLocal8Bit());
        m_p = std::make_unique<CoreProfile>();
    }
    const MenuExt::Folders folders = MenuExt::Folders::fromEnvironment();
    QVERIFY(m_p->paths.dataDir.startsWith(folders.temp + QLatin1Char('/')));
    QVERIFY(QDir().mkpath(folders.configHome + QStringLiteral("/chromium")));
    const QString chromium = MenuExt::manifestPath(MenuExt::Browser::Chromium, folders);
    QFile::remove(chromium);

    auto w = wizard();
    typeAccount(*w, QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("pw"));
    w->Finish()->click();
    // The set-up is done all the same, and says why the browsers have no entry.
    QCOMPARE(w->page(), 4);
    QVERIFY(w->finished().accountStored);
    QCOMPARE(m_prompts.messages.size(), 1);
    const QString told = m_prompts.messages.first();
    QVERIFY2(told.contains(QStringLiteral("\"Add Auction Item - Quillon\" was not set up"))
                 && told.contains(QStringLiteral("is in the temporary folder")),
             qPrintable(told));
    // The advice fits the cause: the program the entry would start is the profile's, and the profile is
    // what is in the temporary folder, not the program (whose folder is the test's own when it has one).
    QVERIFY2(told.contains(QStringLiteral("That program belongs to the profile Quillon runs on, %1.")
                               .arg(QDir::toNativeSeparators(QDir::cleanPath(m_p->paths.home)))),
             qPrintable(told));
    if (m_temp.isValid())
        QVERIFY2(told.endsWith(QStringLiteral(" Run Quillon on a profile in a folder of your own to have the entry.")),
                 qPrintable(told));
    QVERIFY(!QFile::exists(chromium));
    QVERIFY(!QFile::exists(m_p->paths.system(QStringLiteral("browserhost-launcher"))));
}

void TestFirstRunWizard::firstStartWithTheSitesHostsFromOutside()
{
    // scripts/run --first-start: the simulated site's hosts in a file of their own, the profile empty.
    sandbox::SignInPages::install(m_p->site);
    QVERIFY(m_p->site.start());
    const QString hostsFile = m_user.filePath(QStringLiteral("hosts.ini"));
    {
        IniFile hosts(hostsFile);
        const std::pair<SiteHosts::Host, const char *> each[] = {
            {SiteHosts::Home, "item"},   {SiteHosts::Item, "item"}, {SiteHosts::SignIn, "signin"},
            {SiteHosts::Member, "member"}, {SiteHosts::Adult, "adult"}, {SiteHosts::Bid, "bid"},
            {SiteHosts::Time, "time"},   {SiteHosts::Feedback, "feedback"}};
        for (const auto &[host, name] : each)
            hosts.setValue(QStringLiteral("Hosts"), SiteHosts::settingKey(host), m_p->site.url(QString::fromLatin1(name)));
        Keys::Options::UpdateServer.set(hosts, m_p->site.url(QStringLiteral("update")));
        // Only the hosts (the update server's too) are taken from it.
        hosts.setValue(QStringLiteral("Options"), QStringLiteral("Refresh"), QStringLiteral("60"));
    }
    QVERIFY(m_p->core->isFirstRun());
    QCOMPARE(FirstRunSetup::takeHosts(m_p->settings(), hostsFile), 9);
    QCOMPARE(FirstRunSetup::takeHosts(m_p->settings(), m_user.filePath(QStringLiteral("missing.ini"))), 0);
    QCOMPARE(m_p->settings().sections(), (QStringList{QStringLiteral("Hosts"), QStringLiteral("Options")}));
    QCOMPARE(m_p->settings().keys(QStringLiteral("Options")), QStringList{QStringLiteral("UpdateServer")});
    QCOMPARE(Keys::Options::UpdateServer.get(m_p->settings()), m_p->site.url(QStringLiteral("update")));
    QCOMPARE(m_p->settings().value(QStringLiteral("Hosts"), SiteHosts::settingKey(SiteHosts::SignIn)),
             m_p->site.url(QStringLiteral("signin")));

    // The wizard's test reaches the site and signs in there.
    auto w = std::make_unique<FirstRunWizard>(*m_p->core, &m_prompts);
    w->setTestPauseMs(0);
    typeAccount(*w, QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("pw"));
    w->cmdTest()->click();
    QTRY_VERIFY_WITH_TIMEOUT(w->cmdTest()->isEnabled(), 20000);
    QVERIFY2(w->Setup(3)->text().endsWith(QStringLiteral("eBay Sign In Succeeded....") + crlf
                                          + QStringLiteral("Test Completed....") + crlf),
             qPrintable(w->Setup(3)->text()));
}

void TestFirstRunWizard::fromAnEmptyProfileToAWonSnipe()
{
    sandbox::ItemPages::install(m_p->site);
    sandbox::SignInPages::install(m_p->site);
    sandbox::BidPages::install(m_p->site);
    sandbox::ProxyBidding::install(m_p->site);
    m_p->start();
    AppCore &core = *m_p->core;
    AppState &state = m_p->state();
    state.ShortDateFmt = QStringLiteral("M/d/yyyy");
    state.HourFormat = 2;

    // The wizard, as a new user goes through it: the account, DSL, the test, Finish, Exit.
    {
        auto w = wizard();
        w->NextBtn()->click();
        typeAccount(*w, QStringLiteral("Bob"), QStringLiteral("pw"), QStringLiteral("pw"));
        w->NextBtn()->click();
        w->ADType(0)->click();
        w->NextBtn()->click();
        w->cmdTest()->click();
        QTRY_VERIFY_WITH_TIMEOUT(w->cmdTest()->isEnabled(), 20000);
        QVERIFY(w->Setup(3)->text().contains(QStringLiteral("eBay Sign In Succeeded....")));
        w->Finish()->click();
        QCOMPARE(w->page(), 4);
        QVERIFY(w->finished().accountStored);
        w->Finish()->click();
    }
    QVERIFY(m_prompts.messages.isEmpty());
    QCOMPARE(state.UserID, QStringLiteral("bob"));
    QCOMPARE(state.CurrentCategory, QStringLiteral("General"));
    QCOMPARE(Keys::Options::AutoDialType.get(m_p->settings()), qint64(2));
    QCOMPARE(Keys::Locale::SiteIndex.get(m_p->settings()), qint64(0));

    // An auction on the site, added by its number and sniped with the program's bid set-up.
    const QString number = QStringLiteral("4500000042");
    sandbox::Auction a;
    a.item = number;
    a.title = QStringLiteral("Brass compass");
    a.endMs = (QDateTime::currentMSecsSinceEpoch() / 1000 + 14) * 1000;
    sandbox::Auctions::of(m_p->site).set(a);
    core.items().Load_Auction_Items();
    QCOMPARE(int(QCoro::waitFor(core.adder().Add_Auction_Item(number))), int(ItemAdder::Outcome::Added));
    QCOMPARE(core.items().ItemCount(), 1);

    BidSetup setup(state, core.items(), BidSetup::Selection{{number}, number, false});
    const BidSetup::Opening opening = setup.Form_Load(false);
    QVERIFY(!opening.autoDialEnabled); // DSL: nothing to dial
    BidSetup::Entry entry;
    entry.MaxBidAmt = QStringLiteral("25.00");
    entry.ItemQtyBox = QStringLiteral("1");
    entry.leadSecs = 4;
    entry.autoDialEnabled = opening.autoDialEnabled;
    QCOMPARE(int(setup.OKBid(entry, [](const BidNotice &) { return false; }).outcome), int(BidSetup::Outcome::Done));

    core.scheduler().start();
    const auto record = [&]() -> const AuctionItem * {
        const int i = core.items().indexOf(number);
        return i ? &core.items()[i] : nullptr;
    };
    const auto completed = [&] { return record() && record()->BidStatus == SnipeStatus::Completed; };
    const bool done = QCoro::waitFor(waitUntil(60000, completed));
    core.scheduler().stop();
    QVERIFY2(done, "the snipe did not reach its final result");
    QCOMPARE(record()->HighBidder, QStringLiteral("bob"));
    QVERIFY(!sandbox::BidPages::placements(m_p->site).isEmpty());
}

QTEST_MAIN(TestFirstRunWizard)
#include "tst_firstrunwizard.moc"
