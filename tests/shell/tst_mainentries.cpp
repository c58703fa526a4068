// What the main window's menu entries do, without the window: the links and searches lists, the log
// viewers' texts, the autostart entry, debug mode and its service codes, the support reports and the
// contact address fetched from the update host.
#include "common/AppState.h"
#include "common/CrLf.h"
#include "common/IniFile.h"
#include "common/OpLog.h"
#include "common/Paths.h"
#include "common/SettingKeys.h"
#include "common/Version.h"
#include "sandbox/Site.h"
#include "shell/AutoRun.h"
#include "shell/ContactAddress.h"
#include "shell/DebugMode.h"
#include "shell/LinkLists.h"
#include "shell/LogViewer.h"
#include "shell/SupportReports.h"
#include "shell/Uninstall.h"
#include "support/FileBytes.h"
#include "support/Profile.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {
// Builds n CRLF-ended lines of exactly width bytes each: the number, a comma, a quoted x and a
// space, padded with 'x' to width - 2 before the two line-end bytes. lines(500, 100) is 500 × 100
// = 50,000 bytes. leftJustified doesn't truncate, so a width below the prefix plus 2 would give
// longer lines.
QByteArray lines(int n, int width)
{
    QByteArray text;
    for (int i = 1; i <= n; ++i) {
        QByteArray line = QByteArray::number(i) + ",\"x\" ";
        text += line.leftJustified(width - 2, 'x') + "\r\n";
    }
    return text;
}

// A failed QVERIFY here only leaves this helper. The failure is recorded, but the calling test
// runs on, so its later checks may fail too.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that can't be opened reads as empty, so callers that must tell a missing file from an
// empty one also check QFile::exists.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestMainEntries : public QObject
{
    Q_OBJECT
private slots:
    // init runs before every test function and before every row of a data-driven one, so each case
    // gets a fresh Profile and never sees what another case wrote.
    void init() { p = std::make_unique<Profile<>>(); }
    void cleanup() { p.reset(); }

    void linksSortAddAndReplace();
    void linkEntriesRefused_data();
    void linkEntriesRefused();
    void defaultSearchAndSearchButton();
    void logDisplayWholeOrLast500_data();
    void logDisplayWholeOrLast500();
    void clearingKeepsTheOperationLogOpen();
    void itemEntries_data();
    void itemEntries();
    void autoRunEntryWrittenMovedAndRemoved();
    void serviceCodes_data();
    void serviceCodes();
    void debugModeForThisRunOnly();
    void systemInformationReport();
    void problemReportForms();
    void contactAddressFetchedOnce();
    void contactAddressIsOnlyAPlainAddress_data();
    void contactAddressIsOnlyAPlainAddress();
    void uninstallKeepsOrDeletesTheItemList_data();
    void uninstallKeepsOrDeletesTheItemList();

private:
    std::unique_ptr<Profile<>> p;
};

void TestMainEntries::linksSortAddAndReplace()
{
    LinkLists lists(p->settings);
    QVERIFY(lists.names(LinkLists::Link).isEmpty());
    // add returns an empty string on success and refusal text otherwise, which the comparisons
    // with QString() rely on.
    QCOMPARE(lists.add(LinkLists::Link, QStringLiteral("Zeta"), QStringLiteral("http://z")), QString());
    QCOMPARE(lists.add(LinkLists::Link, QStringLiteral("alpha"), QStringLiteral("http://a")), QString());
    QCOMPARE(lists.add(LinkLists::Link, QStringLiteral("Beta"), QStringLiteral("http://b")), QString());
    // A name in small letters sorts by its letter; the same name again replaces the address.
    QCOMPARE(lists.names(LinkLists::Link), (QStringList{"alpha", "Beta", "Zeta"}));
    // The address keeps its ? and & as given. Adding an existing name replaces the entry in place,
    // so the count stays 3.
    QCOMPARE(lists.add(LinkLists::Link, QStringLiteral("Beta"), QStringLiteral("http://b2?x=1&y")), QString());
    QCOMPARE(lists.names(LinkLists::Link).size(), 3);
    QCOMPARE(lists.address(LinkLists::Link, QStringLiteral("Beta")), QStringLiteral("http://b2?x=1&y"));
    // Links and searches are separate lists in the same settings; adding links leaves the search
    // list empty.
    QVERIFY(lists.names(LinkLists::Search).isEmpty());
    lists.remove(LinkLists::Link, QStringLiteral("alpha"));
    QCOMPARE(lists.names(LinkLists::Link), (QStringList{"Beta", "Zeta"}));
    // Both texts are static and built only from the list kind and the name, so no LinkLists object
    // is needed.
    QCOMPARE(LinkLists::removeQuestion(LinkLists::Link, QStringLiteral("Beta")), QStringLiteral("Delete Link \"Beta\" ?"));
    QCOMPARE(LinkLists::removeTitle(LinkLists::Search), QStringLiteral("Delete Search Name"));
}

void TestMainEntries::linkEntriesRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("no address") << "Name" << "" << "Missing URL or Name!";
    QTest::newRow("no name") << "" << "http://x" << "Missing URL or Name!";
    // The = and [ rows use names holding characters that INI syntax gives meaning to: the
    // key/value separator and the section opener.
    QTest::newRow("name with =") << "a=b" << "http://x" << "The name \"a=b\" can't be used";
    QTest::newRow("name with [") << "[x]" << "http://x" << "The name \"[x]\" can't be used";
}

void TestMainEntries::linkEntriesRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, url);
    QFETCH(QString, refusal);
    LinkLists lists(p->settings);
    // startsWith, because the refusal may go on after the text given in the row.
    QVERIFY(lists.add(LinkLists::Search, name, url).startsWith(refusal));
    // A refused entry leaves nothing behind in the list.
    QVERIFY(lists.names(LinkLists::Search).isEmpty());
}

void TestMainEntries::defaultSearchAndSearchButton()
{
    IniFile &s = p->settings;
    // With no default search chosen, the search button falls back to this locale search page.
    Keys::Locale::SearchURL.set(s, QStringLiteral("http://site/search"));
    LinkLists lists(s);
    lists.add(LinkLists::Search, QStringLiteral("Pens"), QStringLiteral("http://site/pens"));
    QCOMPARE(lists.searchButtonPage(false), QStringLiteral("http://site/search"));
    lists.chooseDefault(QStringLiteral("Pens"));
    QCOMPARE(Keys::Options::DefaultSearch.get(s), QStringLiteral("Pens"));
    QCOMPARE(lists.searchButtonPage(false), QStringLiteral("http://site/pens"));
    // The alternate browser always gets the site's search page.
    QCOMPARE(lists.searchButtonPage(true), QStringLiteral("http://site/search"));
    // The checked default chosen again: no default.
    lists.chooseDefault(QStringLiteral("Pens"));
    QCOMPARE(lists.defaultSearch(), QString());
    // Chosen again so Pens is the default when it is removed. Removing the default entry also
    // clears the default, and the button returns to the locale page.
    lists.chooseDefault(QStringLiteral("Pens"));
    lists.remove(LinkLists::Search, QStringLiteral("Pens"));
    QCOMPARE(lists.defaultSearch(), QString());
    QCOMPARE(lists.searchButtonPage(false), QStringLiteral("http://site/search"));
}

void TestMainEntries::logDisplayWholeOrLast500_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<int>("shownLines");
    // Up to 50,000 bytes the whole log is shown under an upper-case heading. Above that, the
    // heading adds "Displaying Last 500" and at most the last 500 lines appear. Either way the
    // count in the heading is of all lines in the content.
    const QByteArray exact = lines(500, 100); // 50,000 bytes
    QTest::newRow("exactly 50,000 bytes: whole")
        << exact << "OPERATION LOG - 500 ENTRIES - DOUBLE-CLICK LOG TO CLOSE" << 500;
    // One byte prefixed to the 50,000-byte text joins the first line, so there are still 500 lines
    // but 50,001 bytes.
    QTest::newRow("50,001 bytes: last 500")
        << (QByteArray("x") + exact) << "OPERATION LOG - 500 Entries - Displaying Last 500 - DOUBLE-CLICK LOG TO CLOSE"
        << 500;
    // 100 lines of 600 bytes make 60,000 bytes: over the limit, so the heading is the truncated
    // one, yet all 100 lines fit within the last 500.
    QTest::newRow("long, fewer than 500 lines: all")
        << lines(100, 600) << "OPERATION LOG - 100 Entries - Displaying Last 500 - DOUBLE-CLICK LOG TO CLOSE" << 100;
    QTest::newRow("long, 1000 lines: the last 500")
        << lines(1000, 60) << "OPERATION LOG - 1000 Entries - Displaying Last 500 - DOUBLE-CLICK LOG TO CLOSE" << 500;
    QTest::newRow("empty") << QByteArray() << "OPERATION LOG - 0 ENTRIES - DOUBLE-CLICK LOG TO CLOSE" << 0;
}

void TestMainEntries::logDisplayWholeOrLast500()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, heading);
    QFETCH(int, shownLines);
    const QString shown = LogViewer::display(LogViewer::Operations, content);
    QVERIFY(shown.startsWith(heading + CrLf + CrLf));
    // Skips the heading and the two CRLFs after it, 4 characters.
    const QString body = shown.mid(heading.size() + 4);
    // Every shown line ends with CRLF, so counting CRLFs counts the lines shown.
    QCOMPARE(body.count(CrLf), shownLines);
    // Lines with commas and quotation marks are shown unchanged; the last line is always there.
    QVERIFY(body.isEmpty() || QString::fromLatin1(content).endsWith(body));
}

void TestMainEntries::clearingKeepsTheOperationLogOpen()
{
    // Clearing empties the operation log, but later log calls still land in it: only the line
    // written after the clear remains.
    p->state.log(QStringLiteral("before"));
    LogViewer::clear(p->state, LogViewer::Operations);
    p->state.log(QStringLiteral("after"));
    QCOMPARE(p->opLogLines(), QStringList{QStringLiteral("after")});
    writeFile(p->paths.data(QStringLiteral("ItemHistory.txt")), "a line\r\n");
    // History is cleared by emptying the file, not deleting it. The next two checks tell an empty
    // file from a missing one, which readFile alone can't.
    LogViewer::clear(p->state, LogViewer::History);
    QCOMPARE(readFile(p->paths.data(QStringLiteral("ItemHistory.txt"))), QByteArray());
    QVERIFY(QFile::exists(p->paths.data(QStringLiteral("ItemHistory.txt"))));
    QCOMPARE(LogViewer::clearedDisplay(LogViewer::History),
             QStringLiteral("ITEM HISTORY LOG - DOUBLE-CLICK LOG TO CLOSE\r\n\r\nLOG CLEARED...."));
    // A missing item history is made and shown empty.
    QFile::remove(p->paths.data(QStringLiteral("ItemHistory.txt")));
    // show reports failure through error; it stays empty here even though the file had to be made
    // first.
    QString error;
    QCOMPARE(LogViewer::show(p->state, LogViewer::History, &error),
             QStringLiteral("ITEM HISTORY LOG - 0 ENTRIES - DOUBLE-CLICK LOG TO CLOSE\r\n\r\n"));
    QVERIFY(error.isEmpty());
}

void TestMainEntries::itemEntries_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("shown"); // "" : none found
    const QString log = QStringLiteral("1 - Program Started - 2.0.0.30\r\n"
                                       "2 - Item Added 1234\r\n"
                                       "3 - Program Started - 2.0.0.30\r\n"
                                       "4 - Bid Placed 1234\r\n"
                                       "5 - Other 999\r\n"
                                       "6 - Refreshed 512345\r\n");
    const QString head = QStringLiteral("LOG ENTRIES FOR ITEM ");
    QTest::newRow("start line, then every line that names it, also in a longer number")
        << log << "1234"
        << head + "1234\r\n\r\n1 - Program Started - 2.0.0.30\r\n2 - Item Added 1234\r\n4 - Bid Placed 1234\r\n"
                  "6 - Refreshed 512345\r\n";
    QTest::newRow("first seen in the second run") << log << "999"
                                                  << head + "999\r\n\r\n3 - Program Started - 2.0.0.30\r\n5 - Other 999\r\n";
    // No line contains 777, so itemEntries returns no value instead of a heading with no lines.
    QTest::newRow("never named") << log << "777" << "";
    // This log has no start line, so the entries follow the heading directly, and the last line is
    // kept without an added CRLF.
    QTest::newRow("last line without its line end")
        << QStringLiteral("a 42\r\nb 42") << "42" << head + "42\r\n\r\na 42\r\nb 42";
}

void TestMainEntries::itemEntries()
{
    QFETCH(QString, log);
    QFETCH(QString, number);
    QFETCH(QString, shown);
    const auto entries = LogViewer::itemEntries(log, number);
    // An empty expected text in the row stands for "no value returned"; otherwise the optional
    // must hold exactly the expected text.
    QCOMPARE(entries.has_value(), !shown.isEmpty());
    if (entries)
        QCOMPARE(*entries, shown);
}

void TestMainEntries::autoRunEntryWrittenMovedAndRemoved()
{
    // The entry names the program the session starts: no one else may change it, whatever the umask.
    const UmaskFor openUmask(0);
    const QString folder = p->dir.filePath(QStringLiteral("config/autostart"));
    AutoRun autoRun(p->settings, folder, QStringLiteral("/opt/my $apps/quillon"));
    // current() is -1 while no autostart choice is set.
    QCOMPARE(autoRun.current(), -1);
    QVERIFY(autoRun.MnuAutoRunOpt_Click(AutoRun::Normal));
    // The choice is stored as a number: Normal is "0".
    QCOMPARE(Keys::Options::AutoRun.get(p->settings), QStringLiteral("0"));
    // Under umask 0, the 0644 and 0700 results can only come from modes AutoRun sets itself; the
    // config folder made on the way also gets 0700.
    QCOMPARE(modeOf(autoRun.entryPath()), 0644);
    QCOMPARE(modeOf(folder), 0700);
    QCOMPARE(modeOf(p->dir.filePath(QStringLiteral("config"))), 0700);
    // Per the Desktop Entry format, the literal below puts the bytes \\$ in the file. String
    // unescaping turns them into \$, and Exec's quoted-argument rules into a plain $, so the
    // program receives /opt/my $apps/quillon as one argument.
    QByteArray entry = readFile(autoRun.entryPath());
    // The path stays one quoted argument; "$" can't reach a shell.
    QVERIFY2(entry.contains("Exec=\"/opt/my \\\\$apps/quillon\" /Normal\n"), entry.constData());
    QVERIFY(entry.startsWith("[Desktop Entry]\nType=Application\n"));
    // Another choice moves the mark and rewrites the entry (one left open to others is closed to them);
    // the same choice again removes it.
    QVERIFY(QFile::setPermissions(autoRun.entryPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                           | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
    // The file is 0666 before this call, so the 0644 checked after it comes from the rewrite
    // resetting the mode.
    QVERIFY(autoRun.MnuAutoRunOpt_Click(AutoRun::Minimized));
    QCOMPARE(autoRun.current(), int(AutoRun::Minimized));
    QVERIFY(readFile(autoRun.entryPath()).contains(" /Minimized\n"));
    QCOMPARE(modeOf(autoRun.entryPath()), 0644);
    // Choosing the current mode again turns autostart off: the setting is emptied and the file
    // deleted.
    QVERIFY(autoRun.MnuAutoRunOpt_Click(AutoRun::Minimized));
    QCOMPARE(autoRun.current(), -1);
    QCOMPARE(Keys::Options::AutoRun.get(p->settings), QString());
    QVERIFY(!QFile::exists(autoRun.entryPath()));
    // A folder that can't be made: the setting still follows, the call says it failed.
    writeFile(p->dir.filePath(QStringLiteral("blocked")), "a file");
    AutoRun blocked(p->settings, p->dir.filePath(QStringLiteral("blocked/autostart")), QStringLiteral("/bin/q"));
    QVERIFY(!blocked.MnuAutoRunOpt_Click(AutoRun::Normal));
    // current() reads the stored choice, not the file, so it reports Normal although no entry
    // exists.
    QCOMPARE(blocked.current(), int(AutoRun::Normal));
}

void TestMainEntries::serviceCodes_data()
{
    // The debug code must be QLDEBUG plus exactly the version's last two characters, in any case
    // and with nothing after. The direct-update code only needs its prefix, so text after it is
    // still accepted.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("code");
    using C = DebugMode::ServiceCode;
    // Taken from Product::Version at run time, so the rows keep matching whatever the version is.
    const QString two = Product::Version.right(2);
    QTest::newRow("debug code with the version's last digits, any case") << "qldebug" + two << int(C::Debug);
    QTest::newRow("debug code alone") << "QLDEBUG" << int(C::None);
    QTest::newRow("debug code with more after it") << "QLDEBUG" + two + "X" << int(C::None);
    QTest::newRow("direct update, more after it") << "qldu-now" << int(C::DirectUpdate);
    QTest::newRow("information update") << "QLIU" << int(C::InformationUpdate);
    QTest::newRow("empty") << "" << int(C::None);
}

void TestMainEntries::serviceCodes()
{
    QFETCH(QString, answer);
    QFETCH(int, code);
    QCOMPARE(int(DebugMode::serviceCode(p->settings, answer)), code);
}

void TestMainEntries::debugModeForThisRunOnly()
{
    // Set to true first, so the test can see enter() write it back.
    Keys::Debug::NonSession.set(p->settings, true);
    DebugMode::enter(p->state);
    QVERIFY(p->state.DebugMode);
    QVERIFY(QDir(DebugMode::folder(p->state)).exists());
    // Entering debug mode stores the non-session flag as the string "False", so it is not set on
    // the next run; reading the raw INI value shows that exact text.
    QCOMPARE(p->settings.value(QStringLiteral("Debug"), QStringLiteral("NonSession")), QStringLiteral("False"));
    writeFile(DebugMode::folder(p->state) + QStringLiteral("/HttpLog.txt"), "x");
    writeFile(DebugMode::folder(p->state) + QStringLiteral("/Item.txt"), "x");
    // clearLogs removes the files but keeps the folder, which exists and is empty.
    DebugMode::clearLogs(p->state);
    QVERIFY(QDir(DebugMode::folder(p->state)).isEmpty());
    // The cookie jar is removed as a file, not merely emptied.
    writeFile(DebugMode::cookieJarFile(p->state), "[bob]\r\n");
    DebugMode::clearCookies(p->state);
    QVERIFY(!QFile::exists(DebugMode::cookieJarFile(p->state)));
    DebugMode::exit(p->state);
    QVERIFY(!p->state.DebugMode);
}

void TestMainEntries::systemInformationReport()
{
    IniFile &s = p->settings;
    // AutoDialType 1 prints as Dial-Up; with no connection selected, the report says None
    // Selected.
    Keys::Options::AutoDialType.set(s, 1);
    Keys::Options::LastUser.set(s, QStringLiteral("bob"));
    p->state.TimeZoneName = QStringLiteral("Pacific Standard Time");
    SupportReports::Facts f;
    f.osName = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    f.browserVersion = QStringLiteral("Qt 6.4.2");
    f.screen = QSize(1024, 768);
    f.memoryLoad = 25;
    f.physicalBytes = 8000000000;
    f.availableBytes = 6000000000;
    // Drive sizes are shown in thousands of bytes: 2,000,000 becomes 2,000 KB, with used = 2,000 -
    // 500 = 1,500 KB. The CD-ROM, with zero sizes, shows only its name and type.
    f.volumes = {{QStringLiteral("/"), SupportReports::Facts::Volume::Fixed, 2000000, 500000},
                 {QStringLiteral("/media/cdrom"), SupportReports::Facts::Volume::CdRom, 0, 0}};
    // An entry marked true shows user ID and password as Saved; one marked false shows both as
    // Missing.
    f.dialEntries = {{QStringLiteral("Office"), true}, {QStringLiteral("Home"), false}};
    const QString r = SupportReports::SystemInfo(p->state, f);
    const QString rule = QString(45, QLatin1Char('_')) + CrLf + CrLf;
    // Compared whole, so spacing counts: "1024 X768", thousands separators, and each section
    // closed by 45 underscores and two CRLFs. Installed stays blank because this test never sets
    // it.
    const QString expected =
        "****** COMPUTER SYSTEM INFORMATION ******\r\n\r\n<OPERATING SYSTEM>\r\n\r\n"
        "Operating System: Debian GNU/Linux 12 (bookworm)\r\n" + rule +
        "<BROWSER VERSION>\r\n\r\nQt 6.4.2\r\n" + rule +
        "<SCREEN RESOLUTION>\r\n\r\n1024 X768\r\n" + rule +
        "<SYSTEM MEMORY>\r\n\r\nMemory In Use: 25%\r\nPhysical: 8,000,000,000 Bytes\r\nAvailable: 6,000,000,000 Bytes\r\n"
        + rule + "<DRIVES>\r\n\r\n/ Drive Fixed   -    Total: 2,000 KB\r\n\t\tFree: 500 KB\r\n\t\tUsed: 1,500 KB\r\n"
        "/media/cdrom CD-ROM\r\n" + rule +
        "****** QUILLON II INFORMATION ******\r\n\r\nVersion: " + Product::Version + "\r\nInstalled: \r\n"
        "Time Zone: Pacific Standard Time\r\nCurrent User: bob\r\nConnection Type: Dial-Up, Selected: None Selected\r\n"
        "Available Dial-Up Connections:\r\n\r\nOffice\r\nUser ID:Saved\r\nPassword:Saved\r\n\r\n"
        "Home\r\nUser ID:Missing\r\nPassword:Missing\r\n\r\n" + rule;
    QCOMPARE(r, expected);
    // The figures of this machine fill every place.
    const SupportReports::Facts here = QCoro::waitFor(SupportReports::measure(QSize(800, 600), nullptr));
    QVERIFY(here.physicalBytes > 0);
    QVERIFY(!here.volumes.isEmpty());
}

void TestMainEntries::problemReportForms()
{
    IniFile &s = p->settings;
    Keys::Options::UpdateHistory.set(s, QStringLiteral("2.0.0.28 01/02/05;2.0.0.29 03/04/05"));
    Keys::Options::Installed.set(s, QStringLiteral("01/01/05"));
    Keys::Options::TimeSync.set(s, 1);
    Keys::Options::ClockSet.set(s, true);
    p->state.TimeZoneName = QStringLiteral("UTC");
    Keys::Options::AutoDialType.set(s, 2);
    SupportReports::Facts f;
    f.osName = QStringLiteral("Linux");
    f.cpuType = QStringLiteral("CPU X");
    f.cpuMHz = 2400;
    // With the fourth argument false, the report has "----" section headings and six CRLFs under
    // the description heading; the fifth argument true gives Status Online. The empty address
    // leaves nothing after "Copy and submit to: ".
    const QString full = SupportReports::ProblemReport(p->state, f, QString(), false, true, QStringLiteral("DSL or Cable"));
    QVERIFY(full.startsWith(QStringLiteral("Copy and submit to: \r\n\r\n---- Description of Problem ----") + CrLf.repeated(6)));
    // The ';'-separated update history prints one version per line after the installed date.
    QVERIFY(full.contains(QStringLiteral("Installed 01/01/05 -  - Rev:\r\n2.0.0.28 01/02/05\r\n2.0.0.29 03/04/05\r\n"
                                         "Operating System: Linux\r\n")));
    QVERIFY(full.contains(QStringLiteral("CPU CPU X - 2400 MHZ\r\nConnection Type: DSL or Cable, Status Online\r\n"
                                         "eBay Time Sync On, UTC\r\nDial Type DSL/Cable, Dial Defaults Off\r\n\r\n\r\n")));
    QVERIFY(full.endsWith(QStringLiteral("---- Operation Log Information ----\r\n\r\n")));
    // With the fourth argument true, the address and product name head the text and no "----"
    // heading appears; the fifth argument false gives Status Offline.
    const QString test = SupportReports::ProblemReport(p->state, f, QStringLiteral("help@example.com"), true, false,
                                                       QStringLiteral("x"));
    QVERIFY(test.startsWith(QStringLiteral("Copy and submit to: help@example.com\r\n\r\n") + Product::Name));
    QVERIFY(!test.contains(QStringLiteral("----")));
    QVERIFY(test.contains(QStringLiteral("Status Offline")));
}

void TestMainEntries::contactAddressFetchedOnce()
{
    // Site serves pages under named hosts. The one named "update" is set as the update server
    // below, and the contact file is fetched from it.
    sandbox::Site site;
    QVERIFY(site.start());
    // Captured by reference, so the same handler answers 404 first and 200 once status changes.
    int status = 404;
    site.on(QStringLiteral("update"), "GET", "/quillon/contact.txt", [&status](const sandbox::Request &) {
        return std::optional<sandbox::Response>(sandbox::Response::html("help@example.com\r\n", status));
    });
    Keys::Options::UpdateServer.set(p->settings, site.url(QStringLiteral("update")));
    ContactAddress contact(p->state, 5000);
    // An error page is no address; the next use asks again.
    QCOMPARE(QCoro::waitFor(contact.fetch()), QString());
    status = 200;
    // The page's trailing CRLF is not part of the address.
    QCOMPARE(QCoro::waitFor(contact.fetch()), QStringLiteral("help@example.com"));
    // Kept: asked no more.
    const qsizetype asked = site.requests(QStringLiteral("update"), "/quillon/contact.txt").size();
    // The count was taken after the successful fetch, so this third fetch must send no request.
    QCOMPARE(QCoro::waitFor(contact.fetch()), QStringLiteral("help@example.com"));
    QCOMPARE(site.requests(QStringLiteral("update"), "/quillon/contact.txt").size(), asked);
    // The subject text follows the address as is, space and colon included.
    QCOMPARE(ContactAddress::mailtoAddress(contact.ContactEmail()),
             QStringLiteral("mailto:help@example.com?subject=Contact Us:"));
}

void TestMainEntries::contactAddressIsOnlyAPlainAddress_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("address"); // "" when refused
    // Only a bare local part @ host, with at most a trailing line end, is taken. Query or fragment
    // marks, a comma, percent escapes, angle brackets, a scheme, an empty side of the @ or a
    // second line each lead to refusal.
    QTest::newRow("plain") << QByteArray("help@example.com\r\n") << "help@example.com";
    QTest::newRow("dots, plus, subdomain") << QByteArray("quillon.help+rep@mail.example.co.uk")
                                           << "quillon.help+rep@mail.example.co.uk";
    QTest::newRow("mail fields added") << QByteArray("help@example.com?body=hi&attach=/etc/passwd") << "";
    QTest::newRow("fields after a fragment") << QByteArray("help@example.com#x?cc=eve@evil.test") << "";
    QTest::newRow("second address") << QByteArray("help@example.com,eve@evil.test") << "";
    QTest::newRow("percent escapes") << QByteArray("help%40example.com%3Fcc=eve@evil.test") << "";
    QTest::newRow("display name") << QByteArray("Help<help@example.com>") << "";
    QTest::newRow("a link itself") << QByteArray("mailto:help@example.com") << "";
    QTest::newRow("no host") << QByteArray("help@") << "";
    QTest::newRow("no local part") << QByteArray("@example.com") << "";
    QTest::newRow("two lines") << QByteArray("help@example.com\ncc@evil.test") << "";
}

// Only a plain address becomes the contact address, so neither the mail link nor the head of
// Report.txt carries anything the server added to it.
void TestMainEntries::contactAddressIsOnlyAPlainAddress()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, address);
    sandbox::Site site;
    QVERIFY(site.start());
    // answer is captured by value, so the handler keeps its own copy for as long as the site runs.
    site.on(QStringLiteral("update"), "GET", "/quillon/contact.txt", [answer](const sandbox::Request &) {
        return std::optional<sandbox::Response>(sandbox::Response::text(answer));
    });
    Keys::Options::UpdateServer.set(p->settings, site.url(QStringLiteral("update")));
    ContactAddress contact(p->state, 5000);
    QCOMPARE(QCoro::waitFor(contact.fetch()), address);
    // A refused answer leaves ContactEmail empty, not holding the raw text.
    QCOMPARE(contact.ContactEmail(), address);
    // Each refusal is logged with the full address of the file asked for.
    if (address.isEmpty())
        QVERIFY(p->opLogLines().contains(QStringLiteral("Contact Address Not Retrieved - ")
                                         + site.url(QStringLiteral("update")) + QStringLiteral("/quillon/contact.txt")));
}

void TestMainEntries::uninstallKeepsOrDeletesTheItemList_data()
{
    QTest::addColumn<bool>("keep");
    QTest::newRow("Yes keeps it") << true;
    QTest::newRow("No deletes it") << false;
}

void TestMainEntries::uninstallKeepsOrDeletesTheItemList()
{
    QFETCH(bool, keep);
    // The item list file in the profile's data folder; whether it survives depends only on keep.
    const QString items = p->paths.data(QStringLiteral("Auction Items.dat"));
    writeFile(items, "items");
    AutoRun autoRun(p->settings, p->dir.filePath(QStringLiteral("autostart")), QStringLiteral("/bin/q"));
    QVERIFY(autoRun.MnuAutoRunOpt_Click(AutoRun::Normal));
    // removeTraces removes the autostart entry and resets current() whatever keep is.
    Uninstall::removeTraces(p->state, autoRun, keep);
    QCOMPARE(QFile::exists(items), keep);
    QVERIFY(!QFile::exists(autoRun.entryPath()));
    QCOMPARE(autoRun.current(), -1);
}

QTEST_GUILESS_MAIN(TestMainEntries)
#include "tst_mainentries.moc"
