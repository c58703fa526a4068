// The main window's menus: every entry is there and does its work — pages in the configured browser,
// the links and searches lists, the log box over the grid, the switches, the support reports, the
// uninstall, the About box with its service prompt, and the hidden Debug menu.
#include "shell/ui/MainWindowFixture.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "common/Version.h"
#include "common/Wait.h"
#include "core/ItemList.h"
#include "engine/BidValidation.h"
#include "itemlist/ItemGridData.h"
#include "sandbox/Site.h"
#include "shell/AutoRun.h"
#include "shell/DebugMode.h"
#include "shell/ui/AboutBox.h"
#include "shell/ui/AddLinkDialog.h"
#include "shell/ui/MainMenus.h"
#include "shell/ui/StatusLine.h"
#include "shell/ui/Toolbar.h"
#include "shell/ui/Tray.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>

#include <functional>

using namespace fixture;

namespace {
// Answers the modal windows that come up, one step each, in order; each step returns true once it
// has dealt with the window it was given.
class ModalAnswers : public QObject
{
public:
    using Step = std::function<bool(QWidget *)>;
    // An entry is added on each poll tick that finds a message box as the active modal window
    // while steps remain, before the first step is tried. If the current step rejects that box,
    // the same box is listed again on the next tick.
    QStringList seen; // title: text of each message box answered
    // Replaces any remaining steps and starts a chain of up to 501 checks, 10 ms apart, so roughly
    // five seconds. Call it before the action that opens the modal window, because that window's
    // exec() blocks the caller. The timer ticks then run inside the modal window's own event loop.
    void arm(QList<Step> steps)
    {
        m_steps = std::move(steps);
        poll(500);
    }
    // Tests check this after the triggering call returns, to confirm that every expected window
    // came up and was answered.
    bool done() const { return m_steps.isEmpty(); }
    // The step accepts only a QMessageBox and clicks the given standard button. Any other modal
    // widget makes it return false, so the step stays first and is tried again on the next tick.
    static Step box(QMessageBox::StandardButton button)
    {
        return [button](QWidget *w) {
            auto *b = qobject_cast<QMessageBox *>(w);
            if (!b)
                return false;
            b->button(button)->click();
            return true;
        };
    }
    // Acts like a user typing the text and pressing OK in a QInputDialog. For any other modal
    // widget the step returns false and waits.
    static Step input(const QString &text)
    {
        return [text](QWidget *w) {
            auto *d = qobject_cast<QInputDialog *>(w);
            if (!d)
                return false;
            d->setTextValue(text);
            d->accept();
            return true;
        };
    }

private:
    // Each call schedules one 10 ms single-shot, which reschedules itself with one try fewer.
    // Example: poll(500) runs checks with tries 500, 499, …, 0, which is 501 checks at most. The
    // chain stops early once the steps run out. The timer uses this object as its context, so
    // destroying the ModalAnswers drops any pending tick.
    void poll(int tries)
    {
        QTimer::singleShot(10, this, [this, tries] {
            // Only the topmost modal window is looked at. A message box opened from a dialog is
            // therefore answered before the dialog under it gets its next step.
            QWidget *w = QApplication::activeModalWidget();
            if (w && !m_steps.isEmpty()) {
                if (auto *b = qobject_cast<QMessageBox *>(w))
                    seen.append(b->windowTitle() + QStringLiteral(": ") + b->text());
                // A step that returns false stays at the front, so the steps are taken strictly in
                // order.
                if (m_steps.first()(w))
                    m_steps.removeFirst();
            }
            // Retrying stops when the steps are used up or the tries reach zero. A window that
            // never appears simply leaves done() false.
            if (!m_steps.isEmpty() && tries > 0)
                poll(tries - 1);
        });
    }
    // The front step is the one applied to the next modal window found.
    QList<Step> m_steps;
};

// findChildren searches all descendants, so an action in a submenu is found from the menu bar.
// With duplicate names the first match wins, and null comes back when none matches. Callers use
// the result at once, so the name must exist.
QAction *action(QWidget *in, const QString &name)
{
    // The search is by object name, not caption, so a caption change does not affect the lookup.
    const auto all = in->findChildren<QAction *>(name);
    return all.isEmpty() ? nullptr : all.first();
}

// Captions come back in menu order with separators skipped and ampersand mnemonics kept as
// written, for example "&File".
QStringList captions(const QMenu *menu)
{
    QStringList list;
    for (const QAction *a : menu->actions())
        if (!a->isSeparator())
            list.append(a->text());
    return list;
}

// An unopenable or missing file reads as an empty array. This lets callers poll a file before it
// exists and compare its content without a separate existence check.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The desktop's opener (xdg-open) as a desktop without a session runs it: no desktop, no display, and
// the program for a file named by BROWSER. The test's program notes what it was asked to open; "false"
// finds nothing to open it with. PATH without the opener: it can't be started at all.
class DesktopOpener
{
public:
    // Opens: BROWSER names the recording script. FindsNoProgram: BROWSER is "false", which runs
    // and fails. Missing: PATH holds only the temporary folder, so no opener can be started.
    enum Kind { Opens, FindsNoProgram, Missing };
    explicit DesktopOpener(Kind kind)
    {
        for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                                 "MATE_DESKTOP_SESSION_ID", "DISPLAY", "WAYLAND_DISPLAY", "BROWSER", "PATH"}) {
            // Whether the variable was set is stored separately from its value, so one that was
            // set to an empty string can be told apart from one that was unset.
            m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qunsetenv(name);
        }
        // The script appends its first argument as one line to a file named "opened" next to
        // itself, which is the file opened() reads back.
        const QString program = m_dir.filePath(QStringLiteral("open-file"));
        QFile script(program);
        if (script.open(QIODevice::WriteOnly))
            script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened\"\n");
        script.close();
        // Owner execute permission is required for BROWSER to be able to run the script.
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        qputenv("BROWSER", kind == Opens ? QFile::encodeName(program) : QByteArray("false"));
        // For Missing, PATH names only the temporary folder, which contains just the recording
        // script. For the other kinds PATH keeps its original value.
        qputenv("PATH", kind == Missing ? QFile::encodeName(m_dir.path()) : m_saved.last().value);
    }
    ~DesktopOpener()
    {
        // Variables that were unset before construction are unset again rather than set to empty.
        // The environment after the test therefore matches the one before it.
        for (const Saved &v : m_saved)
            v.set ? qputenv(v.name, v.value) : qunsetenv(v.name);
    }
    QStringList opened() const
    {
        // Lines come back in the order the opener was called. The list is empty when nothing was
        // opened, because readFile returns nothing for a missing file.
        return QString::fromLocal8Bit(readFile(m_dir.filePath(QStringLiteral("opened")))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    struct Saved
    {
        const char *name;
        QByteArray value;
        bool set;
    };
    QList<Saved> m_saved;
    // The folder, with the script and its record, is removed when the object is destroyed, so each
    // use starts with no "opened" file.
    QTemporaryDir m_dir;
};
} // namespace

// Each test function gets a fresh fixture through init() and cleanup(). m_config lives for the
// whole run.
class TestMainMenus : public QObject
{
    Q_OBJECT
private slots:
    // XDG_CONFIG_HOME is set once for every test, so autoRun().entryPath() resolves under
    // m_config. autoAddAndAutoRun relies on this.
    void initTestCase()
    {
        useUtcAndEnglish();
        // The autostart entry goes into the test's own folder, never the user's.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }
    void init() { QVERIFY(f.init()); }
    void cleanup() { f.cleanup(); }

    void everyEntryIsThereAndEnabled();
    void trayEntriesInTheBarWithoutATray();
    void connectAndHangupFollowTheConnectionType_data();
    void connectAndHangupFollowTheConnectionType();
    void pagesOpenInTheAlternateBrowser_data();
    void pagesOpenInTheAlternateBrowser();
    void linksAddedRemovedAndDefaultSearch();
    void logBoxOverTheGrid();
    void autoAddAndAutoRun();
    void systemInformationInTheLogBox();
    void problemReportAndContact();
    void problemReportOnTheClipboardWhenNotOpened_data();
    void problemReportOnTheClipboardWhenNotOpened();
    void uninstall_data();
    void uninstall();
    void aboutBoxAndServicePrompt();
    void debugMenu();
    void documentNotOpenedIsSaid_data();
    void documentNotOpenedIsSaid();

private:
    // Valid only after f.load() has created the window, and valid again after a reload, because it
    // dereferences f.window each time.
    MainMenus &menus() { return *f.window->menus(); }
    WindowFixture f;
    QTemporaryDir m_config;
};

// The bar list counts only visible entries, so the hidden Debug menu is missing from it. Its own
// captions are still compared below.
void TestMainMenus::everyEntryIsThereAndEnabled()
{
    QVERIFY(f.load());
    MainWindow &w = *f.window;
    QStringList bar;
    // Visibility filters the bar entries. This is also how the "SysTray" menu appears here without
    // a notification area.
    for (QAction *a : w.menuBar()->actions())
        if (a->isVisible())
            bar.append(a->text());
    // No notification area here: the tray menu is in the bar.
    QCOMPARE(bar, (QStringList{"&File", "&View", "&Categories", "Feedbac&k", "&My eBay", "&Links", "&Searches", "SysTray",
                               "&Help"}));
    QCOMPARE(captions(w.fileMenu()),
             (QStringList{"Export Item List as", "Export History Log", "Save Auction Items", "Import Auction Items",
                          "Export Item as", "Print", "Keep On Top", "Auto Run", "Connect", "Hangup", "Exit"}));
    QCOMPARE(captions(menus().viewMenu()),
             (QStringList{"Browser Full Screen", "Operations Log", "Item History Log", "Clear Log", "Archived Item Page",
                          "Archived Items"}));
    QCOMPARE(captions(menus().helpMenu()),
             (QStringList{"Getting Started", "Help Manual", "Contact Us", "Report a Problem", "System Information",
                          "Uninstall Quillon II", "About Quillon II"}));
    QCOMPARE(captions(menus().debugMenu()),
             (QStringList{"View Logs", "View Cookies", "Http Logging", "Validate Logging", "Add Item Logging",
                          "Update Item Logging", "Incremental File Naming", "Set Items Ending Dates", "Clear Logs",
                          "Clear Cookies", "Suspend Debug Mode", "Set Non-Session Mode", "Exit Debug Mode"}));
    // On an ordinary load the Debug menu exists but its entry in the bar is hidden.
    QVERIFY(!menus().debugMenu()->menuAction()->isVisible());
    QCOMPARE(captions(w.tray()->menu()), (QStringList{"Auto Add", "Group Add", "Exit"}));
    QVERIFY(w.toolbar()->button(QStringLiteral("Search"))->isEnabled());
    // findChildren also reaches the hidden Debug menu and any submenus, so every one of their
    // actions must be enabled too.
    for (QMenu *m : w.menuBar()->findChildren<QMenu *>())
        for (QAction *a : m->actions())
            QVERIFY2(a->isEnabled(), qPrintable(a->text()));
    // The shipped pages and picture are there.
    for (const char *name : {"Help/Getting Started.Htm", "Help/QLIIHelp.Htm"})
        QVERIFY(QFileInfo::exists(f.core->paths().share(QString::fromLatin1(name))));
    // QPixmap is null when the file is missing or can't be decoded, so this checks both that the
    // picture exists and that it is readable.
    QVERIFY(!QPixmap(f.core->paths().share(QStringLiteral("Help/ql2splash.gif"))).isNull());
}

// A desktop without a notification area: the tray menu's entries are the bar's "SysTray" menu, and
// opening it does what a right click on the icon does (a running group add is cancelled).
void TestMainMenus::trayEntriesInTheBarWithoutATray()
{
    // The rest of the test assumes a session without a notification area. Where a tray exists,
    // this check fails first.
    QVERIFY(!Tray::available());
    QVERIFY(f.load());
    MainWindow &w = *f.window;
    QAction *entry = nullptr;
    // The bar entry is found by its menu being the tray's menu, not by its caption.
    for (QAction *a : w.menuBar()->actions())
        if (a->menu() == w.tray()->menu())
            entry = a;
    QVERIFY(entry);
    QVERIFY(entry->isVisible());
    QCOMPARE(captions(entry->menu()), (QStringList{"Auto Add", "Group Add", "Exit"}));
    QStringList names;
    for (const QAction *a : entry->menu()->actions())
        names.append(a->objectName());
    QVERIFY(names.contains(QStringLiteral("MnuGrpAdd")));

    // Marks a group add as running, so that opening the menu has something to cancel.
    f.core->state().AddingItems = true;
    // The click opens the menu the way a user would. Opening it is what cancels the add; choosing
    // an entry is not needed.
    QTest::mouseClick(w.menuBar(), Qt::LeftButton, {}, w.menuBar()->actionGeometry(entry).center());
    QVERIFY(QCoro::waitFor(waitUntil(5000, [&] { return entry->menu()->isVisible(); })));
    // The popup is closed before the checks so it does not stay open into the later steps.
    entry->menu()->close();
    QVERIFY(!f.core->state().AddingItems);
    QCOMPARE(w.statusLine()->MsgLab()->text(), QStringLiteral("Group Add Cancelled!"));
}

void TestMainMenus::connectAndHangupFollowTheConnectionType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("enabled");
    // Type 2 is the only connection type in these rows whose Connect and Hangup entries are
    // disabled.
    QTest::newRow("default connection") << 0 << true;
    QTest::newRow("dial-up entry") << 1 << true;
    QTest::newRow("DSL or cable") << 2 << false;
    QTest::newRow("dialing macro") << 3 << true;
}

void TestMainMenus::connectAndHangupFollowTheConnectionType()
{
    QFETCH(int, type);
    QFETCH(bool, enabled);
    QVERIFY(f.load());
    f.settings().setValue(QStringLiteral("Options"), QStringLiteral("AutoDialType"), QString::number(type));
    // Emitting aboutToShow by hand makes the File menu re-read AutoDialType without actually
    // popping the menu up.
    emit f.window->fileMenu()->aboutToShow();
    for (const char *name : {"MnuSubConnect", "MnuSubHangup"}) {
        auto *entry = f.window->fileMenu()->findChild<QAction *>(QLatin1String(name));
        QVERIFY(entry);
        QCOMPARE(entry->isEnabled(), enabled);
    }
}

void TestMainMenus::pagesOpenInTheAlternateBrowser_data()
{
    // The placeholder "<share>" in an address is replaced later with the share folder of the
    // running profile.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("address");
    QTest::newRow("Go to My eBay") << "MnuSubDME" << "http://my.example/me";
    QTest::newRow("Getting Started: blanks as %20") << "MnuSubGS" << "file://<share>/Help/Getting%20Started.Htm";
    QTest::newRow("Help Manual") << "MnuTitleHelp" << "file://<share>/Help/QLIIHelp.Htm";
    QTest::newRow("a link") << "MnuSubLinks" << "http://pens.example/list?a=1&b=2";
    QTest::newRow("search button: the site's search page") << "Search" << "http://site.example/search";
    QTest::newRow("bid history of the selected item")
        << "MnuSubPopupItemBids" << "http://bids.example/ws/eBayISAPI.dll?ViewBids&item=111111111";
}

void TestMainMenus::pagesOpenInTheAlternateBrowser()
{
    QFETCH(QString, entry);
    QFETCH(QString, address);
    IniFile &s = f.settings();
    // The script appends each argument it receives on its own line to out. The trimmed comparison
    // below therefore expects exactly the one address.
    const QString out = f.dir->filePath(QStringLiteral("opened.txt"));
    const QString browser = f.dir->filePath(QStringLiteral("browser"));
    {
        QFile script(browser);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The path of out is written inside single quotes, so the shell treats any blanks in it as
        // part of the name.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + QFile::encodeName(out) + "'\n");
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    Keys::Options::AltBrowser.set(s, true);
    Keys::Options::AltBrowserPath.set(s, browser);
    Keys::Locale::MyeBay.set(s, QStringLiteral("http://my.example/me"));
    Keys::Locale::SearchURL.set(s, QStringLiteral("http://site.example/search"));
    Keys::Searches[QStringLiteral("Pens")].set(s, QStringLiteral("http://pens.example/search"));
    Keys::Options::DefaultSearch.set(s, QStringLiteral("Pens")); // the alternate browser ignores it
    Keys::Links[QStringLiteral("Pens")].set(s, QStringLiteral("http://pens.example/list?a=1&b=2"));
    s.setValue(QStringLiteral("Hosts"), QStringLiteral("Bid"), QStringLiteral("http://bids.example"));
    // One item in the enabled category "General", which the grid shows as row 1. Row 1 is selected
    // after load for the bid history entry.
    f.core->items().append(item(QStringLiteral("111111111"), QStringLiteral("General")));
    QVERIFY(f.core->items().Save_Auction_Items(false));
    f.settings().setValue(QStringLiteral("Categories"), QStringLiteral("General"), QStringLiteral("1"));
    QVERIFY(f.load());
    f.core->grid().SelectedRow = 1;

    MainWindow &w = *f.window;
    // The bid history entry is reached through its slot directly, because it isn't in the menu
    // bar. The Search row uses the toolbar button, and every other row uses the bar action found
    // by object name.
    if (entry == QLatin1String("Search"))
        w.toolbar()->button(entry)->trigger();
    else if (entry == QLatin1String("MnuSubPopupItemBids"))
        w.menus()->MnuSubPopupItemBids_Click();
    else
        action(w.menuBar(), entry)->trigger();
    // The browser runs as a separate process, so the test waits up to 5 s for its output file to
    // receive anything.
    QVERIFY(QCoro::waitFor(waitUntil(5000, [&] { return QFileInfo(out).size() > 0; })));
    address.replace(QStringLiteral("<share>"), f.core->paths().shareDir);
    QCOMPARE(QString::fromUtf8(readFile(out)).trimmed(), address);

    // A browser that can't be started is said.
    Keys::Options::AltBrowserPath.set(s, f.dir->filePath(QStringLiteral("missing")));
    // The status is checked right after the call, so a browser that fails to start is reported
    // before MnuSubDME_Click returns.
    menus().MnuSubDME_Click();
    QCOMPARE(w.statusLine()->MsgLab()->text(), QStringLiteral("Error! Can't Run Alternate Browser..."));
}

void TestMainMenus::linksAddedRemovedAndDefaultSearch()
{
    QVERIFY(f.load());
    MainWindow &w = *f.window;
    ModalAnswers answers;
    // Builds a step that answers only an AddLinkDialog. It fills the dialog as a drop from a
    // browser would and presses OK.
    const auto fillAndOk = [](const QString &url, const QString &name) {
        return [url, name](QWidget *wd) {
            auto *d = qobject_cast<AddLinkDialog *>(wd);
            if (!d)
                return false;
            // The address is dropped from a browser onto what the box held.
            d->txtLinkURL()->setText(QStringLiteral("typed before"));
            // A local QMimeData is enough, because the drop handler is called directly and reads
            // the text during the call.
            QMimeData data;
            data.setText(url);
            d->txtLinkURL_OLEDragDrop(data);
            d->txtLinkName()->setText(name);
            // Queued: OK may open a message box of its own, which the next step answers.
            QTimer::singleShot(0, d, [d] { d->cmdOK_Click(); });
            return true;
        };
    };
    // A missing name is said and the dialog stays; then the name is given.
    answers.arm({fillAndOk(QStringLiteral("http://b.example"), QString()), ModalAnswers::box(QMessageBox::Ok),
                 fillAndOk(QStringLiteral("http://b.example"), QStringLiteral("beta"))});
    // The trigger blocks in the dialog. Three steps run inside it: the empty name is rejected with
    // a message box, that box gets Ok, and the still-open dialog is filled again with the name.
    action(menus().linksMenu(), QStringLiteral("MnuSubAddLink"))->trigger();
    // All three steps were used, which shows the dialog stayed open after the missing-name
    // message.
    QVERIFY(answers.done());
    QCOMPARE(answers.seen, QStringList{Product::Name + QStringLiteral(": Missing URL or Name!")});
    answers.arm({fillAndOk(QStringLiteral("http://a.example"), QStringLiteral("Alpha"))});
    action(menus().linksMenu(), QStringLiteral("MnuSubAddLink"))->trigger();
    // "Alpha" was added second but is listed before "beta". The link names are not listed in the
    // order they were added.
    QCOMPARE(captions(menus().linksMenu()), (QStringList{"Add New Link", "Remove Link", "Alpha", "beta"}));
    // The stored address is the dropped text, not "typed before", so a drop replaces what the box
    // held.
    QCOMPARE(LinkLists(f.settings()).address(LinkLists::Link, QStringLiteral("beta")), QStringLiteral("http://b.example"));

    // Removing asks; No keeps it, Yes removes it.
    QMenu *remove = action(menus().linksMenu(), QStringLiteral("MnuTitleRemoveLink"))->menu();
    QVERIFY(remove);
    answers.arm({ModalAnswers::box(QMessageBox::No)});
    // The first entry of the Remove submenu is "Alpha", which the message checked below confirms.
    remove->actions().first()->trigger();
    // Answering No keeps all four captions: the two fixed entries and both links.
    QCOMPARE(captions(menus().linksMenu()).size(), 4);
    answers.arm({ModalAnswers::box(QMessageBox::Yes)});
    // The Remove submenu is looked up again rather than reusing remove. The later default-search
    // checks do the same after each change.
    action(menus().linksMenu(), QStringLiteral("MnuTitleRemoveLink"))->menu()->actions().first()->trigger();
    QCOMPARE(answers.seen.last(), QStringLiteral("Delete Link: Delete Link \"Alpha\" ?"));
    QCOMPARE(captions(menus().linksMenu()), (QStringList{"Add New Link", "Remove Link", "beta"}));

    // The default search carries the check mark; chosen again, there is none.
    LinkLists(f.settings()).add(LinkLists::Search, QStringLiteral("Pens"), QStringLiteral("http://p.example"));
    // The search is added straight to the settings, so the menu is rebuilt from them before it is
    // used.
    menus().Load_Search_Menu();
    QMenu *defaults = action(menus().searchesMenu(), QStringLiteral("MnuTitleDefaultSearch"))->menu();
    // Choosing the only search makes it the default. The submenu is looked up again afterwards to
    // read its new check mark.
    defaults->actions().first()->trigger();
    defaults = action(menus().searchesMenu(), QStringLiteral("MnuTitleDefaultSearch"))->menu();
    QVERIFY(defaults->actions().first()->isChecked());
    QCOMPARE(Keys::Options::DefaultSearch.get(f.settings()), QStringLiteral("Pens"));
    // Choosing the checked default a second time clears DefaultSearch to an empty string.
    defaults->actions().first()->trigger();
    defaults = action(menus().searchesMenu(), QStringLiteral("MnuTitleDefaultSearch"))->menu();
    QVERIFY(!defaults->actions().first()->isChecked());
    QCOMPARE(Keys::Options::DefaultSearch.get(f.settings()), QString());
    Q_UNUSED(w);
}

void TestMainMenus::logBoxOverTheGrid()
{
    // The item and its enabled category give the grid a row 1, used later for the per-item log.
    f.core->items().append(item(QStringLiteral("111111111"), QStringLiteral("General")));
    QVERIFY(f.core->items().Save_Auction_Items(false));
    f.settings().setValue(QStringLiteral("Categories"), QStringLiteral("General"), QStringLiteral("1"));
    QVERIFY(f.load());
    MainWindow &w = *f.window;
    f.core->state().log(QStringLiteral("Item Added 111111111"));
    // The log line written just before must appear in the box, so the box shows the log as it is
    // at that moment.
    action(menus().viewMenu(), QStringLiteral("MnuSubViewOpLog"))->trigger();
    QVERIFY(menus().logBoxShown());
    QVERIFY(w.opLogBox()->isVisible());
    QVERIFY(w.opLogBox()->toPlainText().startsWith(QStringLiteral("OPERATION LOG - ")));
    QVERIFY(w.opLogBox()->toPlainText().contains(QStringLiteral("Item Added 111111111")));
    QCOMPARE(w.statusLine()->MsgLab()->text(), QStringLiteral("DOUBLE-CLICK LOG TO CLOSE"));

    // Clearing while shown: only the heading and the cleared mark; the log goes on.
    ModalAnswers answers;
    answers.arm({ModalAnswers::box(QMessageBox::Yes)});
    action(menus().viewMenu(), QStringLiteral("MnuSubClrOpLog"))->trigger();
    QCOMPARE(answers.seen, QStringList{QStringLiteral("Clear Log: Clear Operations Log?")});
    // After clearing, the box holds exactly the heading, a blank line and the cleared mark.
    // Nothing from before the clear remains.
    QCOMPARE(w.opLogBox()->toPlainText(), QStringLiteral("OPERATION LOG - DOUBLE-CLICK LOG TO CLOSE\n\nLOG CLEARED...."));
    f.core->state().log(QStringLiteral("after clearing"));
    // The log file holds only the entry written after the clear, so clearing also emptied the
    // file.
    QCOMPARE(opLogLines(f.logPath()), QStringList{QStringLiteral("after clearing")});

    // Mouse events of a QPlainTextEdit arrive at its viewport, so the double-click is sent there
    // to close the box.
    QTest::mouseDClick(w.opLogBox()->viewport(), Qt::LeftButton);
    QVERIFY(!menus().logBoxShown());
    QCOMPARE(w.statusLine()->MsgLab()->text(), QString());

    // The selected item's lines: none now, so a beep and the status.
    f.core->grid().SelectedRow = 1;
    // Entries are matched to the selected item's number. The earlier "Item Added" line was
    // cleared, so none match yet.
    menus().MnuSubPopupLog_Click();
    QVERIFY(!menus().logBoxShown());
    // The status names the item number taken from the selected row 1.
    QCOMPARE(w.statusLine()->MsgLab()->text(), QStringLiteral("No Log Entries Found For Item 111111111"));
    f.core->state().log(QStringLiteral("Bid Placed 111111111"));
    menus().MnuSubPopupLog_Click();
    QVERIFY(menus().logBoxShown());
    QVERIFY(w.opLogBox()->toPlainText().startsWith(QStringLiteral("LOG ENTRIES FOR ITEM 111111111\n\n")));
    QVERIFY(w.opLogBox()->toPlainText().contains(QStringLiteral("Bid Placed 111111111")));
}

void TestMainMenus::autoAddAndAutoRun()
{
    QVERIFY(f.load());
    MainWindow &w = *f.window;
    QGuiApplication::clipboard()->setText(QStringLiteral("123456789"));
    QAction *autoAdd = menus().autoAddEntry();
    autoAdd->trigger();
    QVERIFY(autoAdd->isChecked());
    QVERIFY(f.core->shell().AutoAddOn);
    QCOMPARE(f.settings().value(QStringLiteral("Options"), QStringLiteral("AutoAdd")), QStringLiteral("1"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QString()); // an earlier number is no new item
    autoAdd->trigger();
    QVERIFY(!autoAdd->isChecked());
    QVERIFY(!f.core->shell().AutoAddOn);
    QCOMPARE(f.settings().value(QStringLiteral("Options"), QStringLiteral("AutoAdd")), QStringLiteral("0"));
    // The entry's mark decides, also while the comment window holds the adding off.
    autoAdd->trigger();
    // This imitates the comment window holding adding off while the entry stays checked.
    f.core->shell().AutoAddOn = false;
    // The entry's check mark, not AutoAddOn, decides the new state, so this trigger turns the
    // switch off and stores "0".
    autoAdd->trigger();
    QVERIFY(!autoAdd->isChecked());
    QCOMPARE(f.settings().value(QStringLiteral("Options"), QStringLiteral("AutoAdd")), QStringLiteral("0"));

    // The path lies under XDG_CONFIG_HOME, which initTestCase pointed at m_config.
    const QString entryFile = m_config.filePath(QStringLiteral("autostart/quillon.desktop"));
    QCOMPARE(menus().autoRun().entryPath(), entryFile);
    // Normal and Minimized exclude each other. Triggering the checked one removes the entry file,
    // as the lines below show.
    menus().autoRunEntry(AutoRun::Normal)->trigger();
    QVERIFY(menus().autoRunEntry(AutoRun::Normal)->isChecked());
    QVERIFY(readFile(entryFile).contains(" /Normal\n"));
    // The session starts the program on the profile it runs on, not the default one.
    QVERIFY2(QString::fromUtf8(readFile(entryFile))
                 .contains(QStringLiteral(" --home \"") + f.core->paths().dataDir + QStringLiteral("\" /Normal\n")),
             readFile(entryFile).constData());
    menus().autoRunEntry(AutoRun::Minimized)->trigger();
    QVERIFY(!menus().autoRunEntry(AutoRun::Normal)->isChecked());
    QVERIFY(menus().autoRunEntry(AutoRun::Minimized)->isChecked());
    QVERIFY(readFile(entryFile).contains(" /Minimized\n"));
    menus().autoRunEntry(AutoRun::Minimized)->trigger();
    QVERIFY(!menus().autoRunEntry(AutoRun::Minimized)->isChecked());
    QVERIFY(!QFile::exists(entryFile));

    // The next load takes the marks from the settings.
    autoAdd->trigger();
    // Auto Add, Minimized and full screen are switched on so the reload can show each one restored
    // from the settings.
    menus().autoRunEntry(AutoRun::Minimized)->trigger();
    menus().fullScreenEntry()->trigger();
    QCOMPARE(f.settings().value(QStringLiteral("Options"), QStringLiteral("IEFull")), QStringLiteral("1"));
    Q_UNUSED(w);
    // Destroying the window while f.core stays lets f.load() build new menus that read only the
    // stored settings.
    f.window.reset();
    QVERIFY(f.load());
    QVERIFY(menus().autoAddEntry()->isChecked());
    QVERIFY(menus().autoRunEntry(AutoRun::Minimized)->isChecked());
    QVERIFY(menus().fullScreenEntry()->isChecked());
    // Unchecking Minimized at the end removes the autostart file this test created.
    menus().autoRunEntry(AutoRun::Minimized)->trigger();
}

void TestMainMenus::systemInformationInTheLogBox()
{
    QVERIFY(f.load());
    action(menus().helpMenu(), QStringLiteral("MnuSubSystemInfo"))->trigger();
    QVERIFY(menus().logBoxShown());
    const QString text = f.window->opLogBox()->toPlainText();
    QVERIFY(text.startsWith(QStringLiteral("****** COMPUTER SYSTEM INFORMATION ******")));
    QVERIFY(text.contains(QStringLiteral("Version: ") + Product::Version));
    // The browser named is the one the program's windows use.
    QVERIFY(text.contains(QStringLiteral("<BROWSER VERSION>")));
    // The browser is reported as Qt WebEngine, not as another engine.
    QVERIFY(text.contains(QStringLiteral("Qt WebEngine ")));
    QVERIFY(!text.contains(QStringLiteral("INTERNET EXPLORER")));
    QCOMPARE(f.window->statusLine()->MsgLab()->text(), QStringLiteral("DOUBLE-CLICK LOG TO CLOSE"));
}

void TestMainMenus::problemReportAndContact()
{
    // A local site plays the update server, so the contact address can be served or refused.
    sandbox::Site site;
    QVERIFY(site.start());
    int status = 404;
    site.on(QStringLiteral("update"), "GET", "/quillon/contact.txt", [&status](const sandbox::Request &) {
        return std::optional<sandbox::Response>(sandbox::Response::html("help@example.com", status));
    });
    Keys::Options::UpdateServer.set(f.settings(), site.url(QStringLiteral("update")));
    QVERIFY(f.load());
    // The opener is set up after load, so only opens caused by the menu calls are recorded.
    const DesktopOpener opener(DesktopOpener::Opens);
    const QString report = f.core->paths().data(QStringLiteral("Report.txt"));

    // No address from the server: said; no mail, and the report goes on without an address.
    ModalAnswers answers;
    // There are two Ok steps: one for the contact-address failure, one for the destination-address
    // failure in the report.
    answers.arm({ModalAnswers::box(QMessageBox::Ok), ModalAnswers::box(QMessageBox::Ok)});
    // waitFor runs an event loop, so the message boxes raised during the call are answered by the
    // poll ticks.
    QCoro::waitFor(menus().MnuTitleContact_Click());
    QCoro::waitFor(menus().MnuTitleReportProblem_Click());
    QCOMPARE(answers.seen, (QStringList{Product::Name + QStringLiteral(": Can't Retrieve Contact Email Address!"),
                                        Product::Name + QStringLiteral(": Can't Retrieve Destination Email Address!")}));
    // No mail; the report is opened by the desktop's opener, and the status says so.
    QCOMPARE(opener.opened(), QStringList{report});
    QCOMPARE(f.window->statusLine()->MsgLab()->text(), MainMenus::ReportOpenedStatus);
    // With no address, "Copy and submit to: " is followed directly by the CRLF pair that ends the
    // line.
    QVERIFY(readFile(report).startsWith("Copy and submit to: \r\n\r\n---- Description of Problem ----"));

    status = 200;
    QCoro::waitFor(menus().MnuTitleContact_Click());
    // The blank in the subject is written as %20 in the mailto address.
    const QString mail = QStringLiteral("mailto:help@example.com?subject=Contact%20Us:");
    QCOMPARE(opener.opened(), (QStringList{report, mail}));

    QCoro::waitFor(menus().MnuTitleReportProblem_Click());
    // The report file is opened again, so the recorded list grows to three entries.
    QCOMPARE(opener.opened(), (QStringList{report, mail, report}));
    const QByteArray written = readFile(report);
    QVERIFY(written.startsWith("Copy and submit to: help@example.com\r\n\r\n---- Description of Problem ----"));
    // The file ends with the operation-log section, which is checked here with its trailing line
    // ends.
    QVERIFY(written.endsWith("---- Operation Log Information ----\r\n\r\n\r\n"));

    // The failing sign-in test: the short form on the clipboard only.
    QFile::remove(report);
    // SignInTest is set only around this one call, so later checks see it off again.
    f.core->state().SignInTest = true;
    QCoro::waitFor(menus().MnuTitleReportProblem_Click());
    f.core->state().SignInTest = false;
    QVERIFY(!QFile::exists(report));
    const QString clip = QGuiApplication::clipboard()->text();
    QVERIFY(clip.startsWith(QStringLiteral("Copy and submit to: help@example.com\r\n\r\n") + Product::Name));
    QVERIFY(!clip.contains(QStringLiteral("----")));
    QVERIFY(clip.contains(QStringLiteral("\r\nBrowser: Qt WebEngine ")));
    // problemReport() returns the same short text that was put on the clipboard.
    QCOMPARE(QCoro::waitFor(f.window->problemReport()), clip);
}

void TestMainMenus::problemReportOnTheClipboardWhenNotOpened_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("the opener finds no program for it") << int(DesktopOpener::FindsNoProgram);
    QTest::newRow("no opener") << int(DesktopOpener::Missing);
}

void TestMainMenus::problemReportOnTheClipboardWhenNotOpened()
{
    QFETCH(int, kind);
    // No update server answers: no contact address.
    Keys::Options::UpdateServer.set(f.settings(), QStringLiteral("http://127.0.0.1:1"));
    QVERIFY(f.load());
    // The opener kind comes from the data row, so the report can't be opened either way.
    const DesktopOpener opener{DesktopOpener::Kind(kind)};
    QGuiApplication::clipboard()->clear();
    ModalAnswers answers;
    // The contact address can't be fetched (no update server here): said first.
    answers.arm({ModalAnswers::box(QMessageBox::Ok), ModalAnswers::box(QMessageBox::Ok)});
    QCoro::waitFor(menus().MnuTitleReportProblem_Click());
    QVERIFY(answers.done());
    // There are exactly two boxes: the address failure first, then the notice that the report was
    // copied.
    QCOMPARE(answers.seen.size(), 2);
    QVERIFY(answers.seen.last().startsWith(
        QStringLiteral("Quillon - Report a Problem: Your System Information has been gathered and copied to your Clipboard.")));
    const QByteArray written = readFile(f.core->paths().data(QStringLiteral("Report.txt")));
    // The file equals the clipboard text followed by one CRLF.
    QCOMPARE(QGuiApplication::clipboard()->text() + QStringLiteral("\r\n"), QString::fromLatin1(written));
    QCOMPARE(f.window->statusLine()->MsgLab()->text(), MainMenus::ReportCopiedStatus);
}

void TestMainMenus::uninstall_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("itemsKept");
    QTest::addColumn<bool>("ended");
    // Cancel changes nothing. Yes and No both uninstall and differ only in whether the item list
    // file survives.
    QTest::newRow("Cancel: nothing") << int(QMessageBox::Cancel) << true << false;
    QTest::newRow("Yes: item list kept") << int(QMessageBox::Yes) << true << true;
    QTest::newRow("No: item list deleted") << int(QMessageBox::No) << false << true;
}

// The autostart entry and the browser-registration hook let each answer's effects be observed
// without touching the real system.
void TestMainMenus::uninstall()
{
    QFETCH(int, answer);
    QFETCH(bool, itemsKept);
    QFETCH(bool, ended);
    f.core->items().append(item(QStringLiteral("111111111"), QStringLiteral("General")));
    QVERIFY(f.core->items().Save_Auction_Items(false));
    f.settings().setValue(QStringLiteral("Categories"), QStringLiteral("General"), QStringLiteral("1"));
    // A pending snipe would ask on exit; the uninstall asks nothing more.
    Keys::Options::BidsPendWarning.set(f.settings(), true);
    QVERIFY(f.load());
    // An autostart entry is created so that removing it can be seen when the uninstall goes ahead.
    menus().autoRunEntry(AutoRun::Normal)->trigger();
    int registrationsRemoved = 0;
    // The hook counts calls in place of removing the desktop's real browser registrations.
    f.window->hooks().removeBrowserRegistrations = [&] { ++registrationsRemoved; };
    ModalAnswers answers;
    QList<ModalAnswers::Step> steps{ModalAnswers::box(QMessageBox::StandardButton(answer))};
    // An uninstall that goes ahead shows one more box, which is answered with Ok.
    if (ended)
        steps.append(ModalAnswers::box(QMessageBox::Ok));
    answers.arm(steps);
    action(menus().helpMenu(), QStringLiteral("MnuTitleUninstall"))->trigger();
    QVERIFY(answers.done());
    QVERIFY(answers.seen.first().startsWith(QStringLiteral("Uninstall Quillon: ")));
    const QString itemFile = f.core->paths().data(QStringLiteral("Auction Items.dat"));
    QCOMPARE(QFile::exists(itemFile), itemsKept);
    QCOMPARE(QFile::exists(menus().autoRun().entryPath()), !ended);
    QCOMPARE(registrationsRemoved, ended ? 1 : 0);
    QCOMPARE(f.window->isUnloaded(), ended);
    // When the uninstall goes ahead, the closing box names the package removal command. After
    // Cancel, the test unchecks Normal itself to remove the autostart entry it made.
    if (ended)
        QVERIFY(answers.seen.last().contains(QStringLiteral("apt remove quillon")));
    else
        menus().autoRunEntry(AutoRun::Normal)->trigger();
}

void TestMainMenus::aboutBoxAndServicePrompt()
{
    QVERIFY(f.load());
    QWidget *shown = nullptr;
    // Pressing Space on the box itself, 50 ms after it is shown, closes it. The test records which
    // box appeared.
    connect(&menus(), &MainMenus::aboutShown, this, [&shown](QWidget *box) {
        shown = box;
        QTimer::singleShot(50, box, [box] { QTest::keyClick(box, Qt::Key_Space); });
    });
    menus().MnuSubAbout_Click();
    QVERIFY(shown);
    shown = nullptr;

    // Ctrl and Shift: the service prompt. A wrong answer shows the About box as usual.
    ModalAnswers answers;
    // KeyShift is set again before each later call to MnuSubAbout_Click.
    f.core->shell().KeyShift = 3;
    answers.arm({ModalAnswers::input(QStringLiteral("nothing"))});
    menus().MnuSubAbout_Click();
    QVERIFY(shown);
    shown = nullptr;

    // The debug code: debug mode for this run, no About box.
    Keys::Debug::NonSession.set(f.settings(), true);
    Keys::Debug::HTTP.set(f.settings(), true);
    f.core->shell().KeyShift = 3;
    // The debug code is "qldebug" followed by the last two characters of Product::Version.
    answers.arm({ModalAnswers::input(QStringLiteral("qldebug") + Product::Version.right(2))});
    menus().MnuSubAbout_Click();
    QVERIFY(!shown);
    QVERIFY(f.core->state().DebugMode);
    QVERIFY(menus().debugMenu()->menuAction()->isVisible());
    QVERIFY(menus().debugEntry(QStringLiteral("Http Logging"))->isChecked());
    QVERIFY(!menus().debugEntry(QStringLiteral("Add Item Logging"))->isChecked());
    // NonSession was stored as true before the code was entered and reads "False" now. Debug mode
    // entered this way is for this run only.
    QCOMPARE(f.settings().value(QStringLiteral("Debug"), QStringLiteral("NonSession")), QStringLiteral("False"));

    // An update code starts the update check in its mode.
    QList<bool> updates;
    f.window->hooks().serviceUpdate = [&updates](bool direct) { updates.append(direct); };
    for (const char *code : {"QLDU", "qliu"}) {
        f.core->shell().KeyShift = 3;
        answers.arm({ModalAnswers::input(QString::fromLatin1(code))});
        menus().MnuSubAbout_Click();
    }
    // "QLDU" gives a direct update (true) and "qliu" an indirect one (false). Neither shows the
    // About box.
    QCOMPARE(updates, (QList<bool>{true, false}));
    QVERIFY(!shown);
}

void TestMainMenus::debugMenu()
{
    for (int i = 0; i < 3; ++i)
        f.core->items().append(item(QString::number(111111111 + i), QStringLiteral("General")));
    QVERIFY(f.core->items().Save_Auction_Items(false));
    f.settings().setValue(QStringLiteral("Categories"), QStringLiteral("General"), QStringLiteral("1"));
    // With NonSession stored as true, the load itself turns debug mode on and shows the menu, as
    // checked next.
    Keys::Debug::NonSession.set(f.settings(), true);
    Keys::Debug::IFN.set(f.settings(), true);
    QVERIFY(f.load());
    QVERIFY(f.core->state().DebugMode);
    QVERIFY(menus().debugMenu()->menuAction()->isVisible());
    QVERIFY(menus().debugEntry(QStringLiteral("Incremental File Naming"))->isChecked());
    QVERIFY(menus().debugEntry(QStringLiteral("Set Non-Session Mode"))->isChecked());

    // A switch stores its state; the validation's dumps follow their entry.
    menus().debugEntry(QStringLiteral("Add Item Logging"))->trigger();
    QCOMPARE(f.settings().value(QStringLiteral("Debug"), QStringLiteral("AddItemPage")), QStringLiteral("True"));
    // Turning on Add Item Logging leaves page dumps off. Only Validate Logging turns them on.
    QVERIFY(!f.core->validation().validatePageDumps());
    menus().debugEntry(QStringLiteral("Validate Logging"))->trigger();
    QVERIFY(f.core->validation().validatePageDumps());
    QCOMPARE(f.settings().value(QStringLiteral("Debug"), QStringLiteral("ValidateItemPage")), QStringLiteral("True"));

    // Suspended: debug mode off while the menu stays.
    menus().debugEntry(QStringLiteral("Suspend Debug Mode"))->trigger();
    QVERIFY(!f.core->state().DebugMode);
    menus().debugEntry(QStringLiteral("Suspend Debug Mode"))->trigger();
    QVERIFY(f.core->state().DebugMode);

    // Test end times: rows 1 to 3 end lead + (row − 1) × interval seconds from now.
    ModalAnswers answers;
    // The answers are taken in order as the count 3, the lead 70 and the interval 10. Example: row
    // 1 ends in 70 s, row 2 in 80 s, row 3 in 90 s.
    answers.arm({ModalAnswers::input(QStringLiteral("3")), ModalAnswers::input(QStringLiteral("70")),
                 ModalAnswers::input(QStringLiteral("10"))});
    menus().debugEntry(QStringLiteral("Set Items Ending Dates"))->trigger();
    QVERIFY(answers.done());
    const ItemGridData &grid = f.core->grid();
    // GridRowMap maps a grid row to an index in the item list, so each row's end time is read from
    // its own item.
    for (int row = 1; row <= 3; ++row)
        QCOMPARE(f.core->items()[grid.GridRowMap().at(row)].EndTime, endText(70 + (row - 1) * 10));

    // Clear Logs empties the folder and sounds once.
    SilentOutput out;
    f.core->sounds().setOutput(&out);
    // An empty dump file is created in the Debug folder so there is something for Clear Logs to
    // delete.
    QFile dump(f.core->paths().data(QStringLiteral("Debug/HttpLog.txt")));
    QVERIFY(dump.open(QIODevice::WriteOnly));
    dump.close();
    menus().debugEntry(QStringLiteral("Clear Logs"))->trigger();
    QVERIFY(!dump.exists());
    // Exactly one sound, "AddItem", is played for the whole clearing.
    QCOMPARE(out.played, QStringList{QStringLiteral("AddItem")});
    f.core->sounds().setOutput(nullptr);

    menus().debugEntry(QStringLiteral("Exit Debug Mode"))->trigger();
    QVERIFY(!f.core->state().DebugMode);
    QVERIFY(!menus().debugMenu()->menuAction()->isVisible());
    // Exiting also stores NonSession as "False", so the next load starts outside debug mode.
    QCOMPARE(f.settings().value(QStringLiteral("Debug"), QStringLiteral("NonSession")), QStringLiteral("False"));
}

void TestMainMenus::documentNotOpenedIsSaid_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("opened");
    // Only a successful open counts as done. The other two rows must both report the failure.
    QTest::newRow("opened") << int(DesktopOpener::Opens) << true;
    QTest::newRow("the opener finds no program for it") << int(DesktopOpener::FindsNoProgram) << false;
    QTest::newRow("no opener") << int(DesktopOpener::Missing) << false;
}

// View Cookies (as View Logs and Contact Us) counts a document open only when the desktop's opener
// says so; one it could not open is said, where a started opener used to count as done.
void TestMainMenus::documentNotOpenedIsSaid()
{
    QFETCH(int, kind);
    QFETCH(bool, opened);
    Keys::Debug::NonSession.set(f.settings(), true);
    QVERIFY(f.load());
    // The jar's folder is created before the file is written, because it may not exist yet on a
    // fresh profile.
    const QString jar = DebugMode::cookieJarFile(f.core->state());
    QVERIFY(QDir().mkpath(QFileInfo(jar).path()));
    {
        QFile file(jar);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("cookies\n");
    }
    const DesktopOpener opener{DesktopOpener::Kind(kind)};
    const QString before = f.window->statusLine()->MsgLab()->text();
    // The file is named as its file URL's display string, both in the status and in the log.
    const QString notOpened = QStringLiteral("Error! Can't Open ") + QUrl::fromLocalFile(jar).toDisplayString();
    action(menus().debugMenu(), QStringLiteral("MnuDBViewCookies"))->trigger();
    if (opened) {
        QTRY_COMPARE(opener.opened(), QStringList{jar});
        // Waiting 300 ms for the error message, and expecting it not to come, gives the opener
        // time to report.
        QVERIFY(!QCoro::waitFor(waitUntil(300, [&] { return f.window->statusLine()->MsgLab()->text() == notOpened; })));
        QCOMPARE(f.window->statusLine()->MsgLab()->text(), before);
    } else {
        QTRY_COMPARE(f.window->statusLine()->MsgLab()->text(), notOpened);
        // The logged line has " - " after "Open", unlike the status text.
        QVERIFY(opLogLines(f.logPath()).contains(QStringLiteral("Error! Can't Open - ") + QUrl::fromLocalFile(jar).toDisplayString()));
    }
}

// QTEST_MAIN creates the application object these widget tests need and runs each slot in order.
QTEST_MAIN(TestMainMenus)
#include "tst_mainmenus.moc"
