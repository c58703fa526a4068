// The main window's menus: building them, the pages they open, the links and searches lists, the log box
// over the grid and the switches. The support entries and the Debug menu are in SupportMenus.cpp.
#include "shell/ui/MainMenus.h"
#include "shell/DocumentOpener.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "common/SettingKeys.h"
#include "common/Version.h"
#include "core/ItemList.h"
#include "engine/AutoDial.h"
#include "itemlist/GridHost.h"
#include "itemlist/ItemGridData.h"
#include "net/SiteHosts.h"
#include "net/SiteTable.h"
#include "shell/AppCore.h"
#include "shell/ui/MenuHost.h"
#include "shell/ui/AddLinkDialog.h"
#include "shell/ui/StatusLine.h"
#include "shell/ui/Tray.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QClipboard>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QUrl>

QAction *MainMenus::addEntry(QMenu *menu, const QString &caption, const char *name)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

QCoro::Task<bool> MainMenus::openDocument(QUrl url)
{
    // The coroutine may resume after this object has been destroyed; the guard tells the code
    // after the await whether it may still touch members.
    QPointer<MainMenus> self(this);
    // A started opener may still find no program for it: open only when the opener says so.
    // (The target apart: the compiler we build with mishandles a conditional inside an awaited call.)
    const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    const bool opened = co_await DocumentOpener::open(target);
    // On success nothing is reported. If the object is gone, the code returns before using
    // m_window or m_core.
    if (opened || !self)
        co_return opened;
    // On failure the message goes both to the status line and to the log.
    m_window.port().setStatus(QStringLiteral("Error! Can't Open ") + url.toDisplayString());
    m_core.state().log(QStringLiteral("Error! Can't Open - ") + url.toDisplayString());
    co_return false;
}

// Parented to the window's frame, so it is destroyed with it.
MainMenus::MainMenus(MenuHost &window, AppCore &core)
    : QObject(&window.frame())
    , m_window(window)
    , m_core(core)
    , m_lists(core.settings())
    , m_autoRunFile(core.settings(), AutoRun::defaultFolder(), QCoreApplication::applicationFilePath(), core.paths().home)
    , m_contact(core.state())
{
    // The order matters. buildFileEntries needs the frame's File menu and the tray. buildView
    // inserts View before the Categories menu. The later calls append to the menu bar, so My eBay,
    // Links, Searches and Help appear in that order.
    buildFileEntries();
    buildView();
    buildPages();
    buildHelp();
    buildDebug();

    // The filter goes on both the box and its viewport, since mouse double-clicks reach the
    // viewport rather than the box.
    QPlainTextEdit *box = window.opLogBox();
    box->viewport()->installEventFilter(this);
    box->installEventFilter(this);
}

// ---- Building ----

void MainMenus::buildFileEntries()
{
    QMenu *file = m_window.fileMenu();
    QMenu *autoRun = new QMenu(QStringLiteral("Auto Run"), file);
    autoRun->menuAction()->setObjectName(QStringLiteral("MnuAutoRun"));
    // Index 0 is Normal and 1 is Minimized, the same numbering as m_autoRunFile.current().
    const QString captions[2] = {QStringLiteral("Normal"), QStringLiteral("Minimized")};
    for (int i = 0; i < 2; ++i) {
        m_autoRun[i] = addEntry(autoRun, captions[i], "MnuAutoRunOpt");
        m_autoRun[i]->setCheckable(true);
        connect(m_autoRun[i], &QAction::triggered, this, [this, i] { MnuAutoRunOpt_Click(i); });
    }
    // Right after "Keep On Top".
    const QList<QAction *> entries = file->actions();
    qsizetype keepOnTop = 0;
    // Looks for the Keep On Top entry by object name. If it is missing, keepOnTop ends equal to
    // entries.size().
    while (keepOnTop < entries.size() && entries[keepOnTop]->objectName() != QLatin1String("MnuTitleKOT"))
        ++keepOnTop;
    // The entry after Keep On Top is the insertion point. For [A, KOT, B], keepOnTop is 1 and the
    // point is B. When Keep On Top is last or absent, the point is null and the insert appends.
    QAction *afterAutoRun = keepOnTop + 1 < entries.size() ? entries[keepOnTop + 1] : nullptr;
    file->insertMenu(afterAutoRun, autoRun);

    // Connecting and hanging up by hand, by the connection type; greyed where nothing is dialled.
    auto *connectEntry = new QAction(QStringLiteral("Connect"), file);
    connectEntry->setObjectName(QStringLiteral("MnuSubConnect"));
    auto *hangupEntry = new QAction(QStringLiteral("Hangup"), file);
    hangupEntry->setObjectName(QStringLiteral("MnuSubHangup"));
    // Inserted before the same point as Auto Run, so the order becomes Keep On Top, Auto Run,
    // Connect, Hangup.
    file->insertActions(afterAutoRun, {connectEntry, hangupEntry});
    connect(connectEntry, &QAction::triggered, this, [this] { m_core.autoDial().MnuSubConnect_Click(); });
    connect(hangupEntry, &QAction::triggered, this, [this] { m_core.autoDial().MnuSubHangup_Click(); });
    // The enabled state is worked out each time the File menu opens, so a changed setting shows
    // without a rebuild.
    connect(file, &QMenu::aboutToShow, this, [this, connectEntry, hangupEntry] {
        // An AutoDialType of 2 greys both entries; any other value enables them.
        const bool dials = Keys::Options::AutoDialType.get(m_core.settings()) != 2;
        connectEntry->setEnabled(dials);
        hangupEntry->setEnabled(dials);
    });

    Tray *tray = m_window.tray();
    // Owned by the tray menu, not by this object.
    m_autoAdd = new QAction(QStringLiteral("Auto Add"), tray->menu());
    m_autoAdd->setObjectName(QStringLiteral("MnuTitleAutoAdd"));
    m_autoAdd->setCheckable(true);
    connect(m_autoAdd, &QAction::triggered, this, &MainMenus::MnuTitleAutoAdd_Click);
    const QList<QAction *> trayEntries = tray->menu()->actions();
    // Auto Add, then a separator, both go before the old first entry, so they lead the tray menu.
    // An empty menu gets both appended.
    tray->menu()->insertAction(trayEntries.isEmpty() ? nullptr : trayEntries.first(), m_autoAdd);
    tray->menu()->insertSeparator(trayEntries.isEmpty() ? nullptr : trayEntries.first());
}

void MainMenus::buildView()
{
    // Parented to the frame rather than to the menu bar; the bar only holds its menu action.
    m_view = new QMenu(QStringLiteral("&View"), &m_window.frame());
    m_fullScreen = addEntry(m_view, QStringLiteral("Browser Full Screen"), "mnuToggleIEFS");
    m_fullScreen->setCheckable(true);
    connect(m_fullScreen, &QAction::triggered, this, &MainMenus::mnuToggleIEFS_Click);
    m_view->addSeparator();
    connect(addEntry(m_view, QStringLiteral("Operations Log"), "MnuSubViewOpLog"), &QAction::triggered, this,
            [this] { showLog(LogViewer::Operations); });
    connect(addEntry(m_view, QStringLiteral("Item History Log"), "MnuSubHistoryLog"), &QAction::triggered, this,
            [this] { showLog(LogViewer::History); });
    QMenu *clear = m_view->addMenu(QStringLiteral("Clear Log"));
    clear->menuAction()->setObjectName(QStringLiteral("MnuSubClrLog"));
    connect(addEntry(clear, QStringLiteral("Operations"), "MnuSubClrOpLog"), &QAction::triggered, this,
            [this] { clearLog(LogViewer::Operations); });
    connect(addEntry(clear, QStringLiteral("Item History"), "MnuSubClrHistoryLog"), &QAction::triggered, this,
            [this] { clearLog(LogViewer::History); });
    // Placed just before the Categories menu.
    m_window.frame().menuBar()->insertMenu(m_window.categoriesMenu()->menuAction(), m_view);
}

void MainMenus::buildPages()
{
    QMenuBar *bar = m_window.frame().menuBar();
    m_myEbay = bar->addMenu(QStringLiteral("&My eBay"));
    connect(addEntry(m_myEbay, QStringLiteral("Go to My eBay"), "MnuSubDME"), &QAction::triggered, this,
            &MainMenus::MnuSubDME_Click);
    m_links = bar->addMenu(QStringLiteral("&Links"));
    m_links->menuAction()->setObjectName(QStringLiteral("MnuTitleLinks"));
    m_searches = bar->addMenu(QStringLiteral("&Searches"));
    m_searches->menuAction()->setObjectName(QStringLiteral("MnuTitleSearches"));
    buildLinkMenus();
}

void MainMenus::buildHelp()
{
    m_help = m_window.frame().menuBar()->addMenu(QStringLiteral("&Help"));
    // A null caption stands for a separator. Entries with a null handler are connected after the
    // loop through lambdas; MnuTitleContact_Click returns a task, so it does not fit void
    // (MainMenus::*)().
    const struct
    {
        const char *caption;
        const char *name;
        void (MainMenus::*handler)();
    } entries[] = {
        {"Getting Started", "MnuSubGS", &MainMenus::MnuSubGS_Click},
        {"Help Manual", "MnuTitleHelp", &MainMenus::MnuTitleHelp_Click},
        {nullptr, nullptr, nullptr},
        {"Contact Us", "MnuTitleContact", nullptr},
        {"Report a Problem", "MnuTitleReportProblem", nullptr},
        {"System Information", "MnuSubSystemInfo", nullptr},
        {nullptr, nullptr, nullptr},
        {"Uninstall Quillon II", "MnuTitleUninstall", &MainMenus::MnuTitleUninstall_Click},
        {nullptr, nullptr, nullptr},
        {"About Quillon II", "MnuSubAbout", &MainMenus::MnuSubAbout_Click},
    };
    for (const auto &e : entries) {
        if (!e.caption) {
            m_help->addSeparator();
            continue;
        }
        QAction *a = addEntry(m_help, QString::fromLatin1(e.caption), e.name);
        // Only entries with a handler are connected here.
        if (e.handler)
            connect(a, &QAction::triggered, this, e.handler);
    }
    // findChild finds the actions by object name, because addAction makes them children of the
    // menu.
    connect(m_help->findChild<QAction *>(QStringLiteral("MnuTitleContact")), &QAction::triggered, this,
            [this] { MnuTitleContact_Click(); });
    connect(m_help->findChild<QAction *>(QStringLiteral("MnuTitleReportProblem")), &QAction::triggered, this,
            [this] { MnuTitleReportProblem_Click(); });
    connect(m_help->findChild<QAction *>(QStringLiteral("MnuSubSystemInfo")), &QAction::triggered, this,
            [this] { MnuSubSystemInfo_Click(); });
}
// Runs after the constructor has built the entries, since it sets their check marks from the
// settings.
void MainMenus::Form_Load()
{
    const IniFile &s = m_core.settings();
    m_autoAdd->setChecked(Keys::Options::AutoAdd.get(s));
    const int autoRun = m_autoRunFile.current();
    // Exactly one Auto Run entry is checked when current() is 0 or 1; any other value checks
    // neither.
    for (int i = 0; i < 2; ++i)
        m_autoRun[i]->setChecked(i == autoRun);
    m_fullScreen->setChecked(Keys::Options::IEFull.get(s));
    if (m_core.state().DebugMode)
        showDebugMenu(true);
}
// ---- Pages ----

QString MainMenus::altBrowserFileAddress(const QString &path)
{
    QString address = path;
    address.replace(QLatin1Char(' '), QStringLiteral("%20"));
    address.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QStringLiteral("file://") + address;
}

void MainMenus::openLocalPage(const QString &path)
{
    IniFile &s = m_core.settings();
    // With the alternate browser set, the page gets the hand-made file address. Otherwise the
    // port's browser window gets QUrl's own file URL.
    if (Keys::Options::AltBrowser.get(s)) {
        m_window.openPage(altBrowserFileAddress(path));
        return;
    }
    m_window.port().openBrowserWindow(QUrl::fromLocalFile(path).toString());
}

void MainMenus::MnuSubDME_Click()
{
    // The My eBay address from the locale settings is used, with the value from row 0 of the site
    // table as the fallback.
    m_window.openPage(Keys::Locale::MyeBay.getOr(m_core.settings(), SiteTable::row(0, &m_core.settings()).value(7)));
}

QString MainMenus::selectedItemNumber() const
{
    // The same 1-to-ItemCount check as the grid code uses. It gives an empty string when the
    // selected row holds no item.
    const ItemGridData &grid = m_core.grid();
    const int index = grid.itemAt(grid.SelectedRow);
    const ItemList &items = m_core.items();
    return index >= 1 && index <= items.ItemCount() ? items[index].ItemNumber : QString();
}

void MainMenus::MnuSubPopupItemBids_Click()
{
    const QString number = selectedItemNumber();
    if (number.isEmpty())
        return;
    // The bid host plus the ViewBids query; with no item selected, the method returned above.
    const SiteHosts hosts(&m_core.settings());
    m_window.openPage(hosts.address(SiteHosts::Bid) + QStringLiteral("/ws/eBayISAPI.dll?ViewBids&item=") + number);
}

void MainMenus::MnuSubGS_Click()
{
    openLocalPage(m_core.paths().share(QStringLiteral("Help/Getting Started.Htm")));
}

void MainMenus::MnuTitleHelp_Click()
{
    openLocalPage(m_core.paths().share(QStringLiteral("Help/QLIIHelp.Htm")));
}

void MainMenus::mnuToggleIEFS_Click()
{
    // The new state comes from the stored setting, not from the action's mark, and the mark is
    // then set to match.
    const bool on = !Keys::Options::IEFull.get(m_core.settings());
    Keys::Options::IEFull.set(m_core.settings(), on);
    m_fullScreen->setChecked(on);
}

QCoro::Task<> MainMenus::MnuTitleContact_Click()
{
    // The fetch may finish after the menus are gone; the guard is checked before anything else is
    // used.
    const QPointer<MainMenus> self(this);
    const QString email = co_await m_contact.fetch();
    // The window may have gone while the address was fetched.
    if (!self)
        co_return;
    // An empty address means the fetch failed; the user is told, and nothing is opened.
    if (email.isEmpty()) {
        QMessageBox::information(&m_window.frame(), Product::Name, QStringLiteral("Can't Retrieve Contact Email Address!"));
        co_return;
    }
    // openDocument reports its own failure in the status line and the log.
    co_await openDocument(QUrl(ContactAddress::mailtoAddress(email)));
}

// ---- Links and searches ----

namespace {
// Fills a submenu with one entry per name; each calls back with its name.
template<class F>
void fillNames(QMenu *menu, const QStringList &names, const char *control, F onChoice, QObject *context)
{
    for (const QString &name : names) {
        // The name as typed: an "&" in it is shown, not taken for a keyboard mark.
        QAction *a = menu->addAction(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        a->setObjectName(QString::fromLatin1(control));
        // The callback gets the name as stored, not the escaped caption, so lookups by name still
        // match.
        QObject::connect(a, &QAction::triggered, context, [onChoice, name] { onChoice(name); });
    }
}


// The name entries of a menu go (after the given entry, or all); later, since the entry that asked for
// the rebuild may be one of them.
void clearNames(QMenu *menu, QAction *after = nullptr)
{
    // When after is given, only the entries below it go. If after is not in the menu, indexOf
    // gives -1 and every entry goes.
    QList<QAction *> entries = menu->actions();
    if (after)
        entries = entries.mid(entries.indexOf(after) + 1);
    for (QAction *a : entries) {
        // Removed from the menu at once but deleted later, so the action whose click caused the
        // rebuild survives until its signal returns.
        menu->removeAction(a);
        a->deleteLater();
    }
}
} // namespace

void MainMenus::buildLinkMenus()
{
    connect(addEntry(m_links, QStringLiteral("Add New Link"), "MnuSubAddLink"), &QAction::triggered, this,
            &MainMenus::MnuSubAddLink_Click);
    // The add entry, the submenus and the separator stay fixed; only the names below m_linksEnd
    // and m_searchesEnd are rebuilt.
    m_removeLink = m_links->addMenu(QStringLiteral("Remove Link"));
    m_removeLink->menuAction()->setObjectName(QStringLiteral("MnuTitleRemoveLink"));
    m_linksEnd = m_links->addSeparator();

    connect(addEntry(m_searches, QStringLiteral("Add New Search"), "MnuSubAddSearch"), &QAction::triggered, this,
            &MainMenus::MnuSubAddSearch_Click);
    m_defaultSearch = m_searches->addMenu(QStringLiteral("Set as Default"));
    m_defaultSearch->menuAction()->setObjectName(QStringLiteral("MnuTitleDefaultSearch"));
    m_removeSearch = m_searches->addMenu(QStringLiteral("Remove Search"));
    m_removeSearch->menuAction()->setObjectName(QStringLiteral("MnuTitleRemoveSearch"));
    m_searchesEnd = m_searches->addSeparator();
    Load_Links_Menu();
    Load_Search_Menu();
}

void MainMenus::Load_Links_Menu()
{
    // The Remove Link submenu holds only names and is emptied whole; the Links menu is emptied
    // only below its separator.
    clearNames(m_removeLink);
    clearNames(m_links, m_linksEnd);
    const QStringList names = m_lists.names(LinkLists::Link);
    fillNames(m_removeLink, names, "MnuSubRemoveLink", [this](const QString &n) { removeEntry(LinkLists::Link, n); },
              this);
    fillNames(m_links, names, "MnuSubLinks", [this](const QString &n) { openEntry(LinkLists::Link, n); }, this);
}

void MainMenus::Load_Search_Menu()
{
    clearNames(m_defaultSearch);
    clearNames(m_removeSearch);
    clearNames(m_searches, m_searchesEnd);
    const QStringList names = m_lists.names(LinkLists::Search);
    const QString current = m_lists.defaultSearch();
    fillNames(m_defaultSearch, names, "MnuSubDefaultSearch", [this](const QString &n) { MnuSubDefaultSearch_Click(n); },
              this);
    // Every Set as Default entry is made checkable, and the one whose text equals defaultSearch()
    // is checked.
    for (QAction *a : m_defaultSearch->actions()) {
        a->setCheckable(true);
        a->setChecked(a->text() == current);
    }
    fillNames(m_removeSearch, names, "MnuSubRemoveSearch",
              [this](const QString &n) { removeEntry(LinkLists::Search, n); }, this);
    fillNames(m_searches, names, "MnuSubSearches", [this](const QString &n) { openEntry(LinkLists::Search, n); }, this);
}

void MainMenus::MnuSubAddLink_Click()
{
    AddLinkDialog dialog(m_lists, LinkLists::Link, &m_window.frame());
    // The menu is rebuilt only when the dialog was accepted.
    if (dialog.exec() == QDialog::Accepted)
        Load_Links_Menu();
}

void MainMenus::MnuSubAddSearch_Click()
{
    AddLinkDialog dialog(m_lists, LinkLists::Search, &m_window.frame());
    if (dialog.exec() == QDialog::Accepted)
        Load_Search_Menu();
}

void MainMenus::openEntry(LinkLists::Kind kind, const QString &name)
{
    // An empty name opens nothing.
    if (!name.isEmpty())
        m_window.openPage(m_lists.address(kind, name));
}

void MainMenus::removeEntry(LinkLists::Kind kind, const QString &name)
{
    if (name.isEmpty())
        return;
    // No is the default. Any answer other than No removes the entry.
    QMessageBox box(QMessageBox::NoIcon, LinkLists::removeTitle(kind), LinkLists::removeQuestion(kind, name),
                    QMessageBox::Yes | QMessageBox::No, &m_window.frame());
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() == QMessageBox::No)
        return;
    // Only the menus of the kind that changed are rebuilt.
    m_lists.remove(kind, name);
    if (kind == LinkLists::Link)
        Load_Links_Menu();
    else
        Load_Search_Menu();
}

void MainMenus::MnuSubDefaultSearch_Click(const QString &name)
{
    if (name.isEmpty())
        return;
    // The rebuild moves the check mark to the new default.
    m_lists.chooseDefault(name);
    Load_Search_Menu();
}

void MainMenus::MnuSubeBaySearch_Click()
{
    // The page chosen depends on whether the alternate browser is set.
    m_window.openPage(m_lists.searchButtonPage(Keys::Options::AltBrowser.get(m_core.settings())));
}

// ---- Log viewers ----

void MainMenus::showLogBox(const QString &text)
{
    // The text is replaced, then the stack switches to the box so it covers the grid.
    QPlainTextEdit *box = m_window.opLogBox();
    box->setPlainText(text);
    if (auto *stack = qobject_cast<QStackedWidget *>(box->parentWidget()))
        stack->setCurrentWidget(box);
}

bool MainMenus::logBoxShown() const
{
    // True only when the box's parent is a stack and the box is its current page.
    QPlainTextEdit *box = m_window.opLogBox();
    auto *stack = qobject_cast<QStackedWidget *>(box->parentWidget());
    return stack && stack->currentWidget() == box;
}

void MainMenus::OpLog_DblClick()
{
    QPlainTextEdit *box = m_window.opLogBox();
    // Page 0 comes back and the status is cleared, the same as Form_KeyDown does when it closes
    // the log.
    if (auto *stack = qobject_cast<QStackedWidget *>(box->parentWidget()))
        stack->setCurrentIndex(0);
    m_window.port().setStatus(QString());
}

void MainMenus::showLog(LogViewer::Log log)
{
    QString error;
    // A non-empty error goes to the status line, and the grid stays shown.
    const QString text = LogViewer::show(m_core.state(), log, &error);
    if (!error.isEmpty()) {
        m_window.port().setStatus(error);
        return;
    }
    showLogBox(text);
    // After the log is shown, the status line says how to close it.
    m_window.port().setStatus(LogCloseStatus);
}

void MainMenus::clearLog(LogViewer::Log log)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Clear Log"), LogViewer::clearQuestion(log),
                    QMessageBox::Yes | QMessageBox::No, &m_window.frame());
    box.setDefaultButton(QMessageBox::No);
    // Only Yes clears the log. A log box that is showing it is then given the cleared text.
    if (box.exec() == QMessageBox::No)
        return;
    LogViewer::clear(m_core.state(), log);
    if (logBoxShown())
        m_window.opLogBox()->setPlainText(LogViewer::clearedDisplay(log));
}

void MainMenus::MnuSubPopupLog_Click()
{
    const QString number = selectedItemNumber();
    // An empty number is still looked up. When no entries come back, the code beeps and says so in
    // the status line instead of showing the box.
    const auto entries = LogViewer::itemEntries(m_core.state(), number);
    if (!entries) {
        QApplication::beep();
        m_window.port().setStatus(QStringLiteral("No Log Entries Found For Item ") + number);
        return;
    }
    showLogBox(*entries);
}

bool MainMenus::eventFilter(QObject *watched, QEvent *event)
{
    // A double-click on either the box or its viewport closes the log and is consumed.
    if (event->type() == QEvent::MouseButtonDblClick
        && (watched == m_window.opLogBox() || watched == m_window.opLogBox()->viewport())) {
        OpLog_DblClick();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// ---- Switches ----

void MainMenus::MnuTitleAutoAdd_Click()
{
    // The entry's own mark decides: the comment window holds the adding off while it is open.
    const bool on = !Keys::Options::AutoAdd.get(m_core.settings());
    // The mark follows the new state.
    m_autoAdd->setChecked(on);
    if (on)
        QGuiApplication::clipboard()->clear(); // what it held before is no new item
    // The clipboard is cleared before the setting is stored; then the shell flag is set to the
    // same value.
    Keys::Options::AutoAdd.set(m_core.settings(), on);
    m_core.shell().AutoAddOn = on;
}

void MainMenus::MnuAutoRunOpt_Click(int index)
{
    // The check marks follow what current() reads back, so after a failed write the old choice
    // stays checked.
    const bool written = m_autoRunFile.MnuAutoRunOpt_Click(index);
    const int now = m_autoRunFile.current();
    for (int i = 0; i < 2; ++i)
        m_autoRun[i]->setChecked(i == now);
    // A failed write is shown in the status line; the log also records the entry's path.
    if (!written) {
        m_window.port().setStatus(QStringLiteral("Error! Can't Write Autostart Entry..."));
        m_core.state().log(QStringLiteral("Error! Can't Write Autostart Entry - ") + m_autoRunFile.entryPath());
    }
}
