// The main window's load: everything the run needs, in its fixed order.
#include "shell/ui/MainWindow.h"

#include "common/AppState.h"
#include "common/CryptoServices.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "common/TimeZoneValues.h"
#include "common/ui/WindowHelpers.h"
#include "common/Version.h"
#include "core/ItemList.h"
#include "engine/AutoDial.h"
#include "engine/Scheduler.h"
#include "itemlist/Categories.h"
#include "itemlist/ItemGridData.h"
#include "itemlist/ui/ItemGridModel.h"
#include "itemlist/ui/ItemGridView.h"
#include "mail/RemoteControl.h"
#include "shell/AppCore.h"
#include "shell/MainLoad.h"
#include "shell/SettingsCheck.h"
#include "shell/ui/MainMenus.h"
#include "shell/ui/StatusLine.h"
#include "shell/ui/Toolbar.h"
#include "shell/ui/Tray.h"

#include <QAction>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

bool MainWindow::Form_Load()
{
    AppCore &c = m_core;
    AppState &state = c.state();
    IniFile &s = c.settings();

    // The member, and the login dialog when the member asks for one.
    if (MainLoad::loadUser(c) && m_hooks.loginDialog && !m_hooks.loginDialog())
        return false;

    // Debug mode keeps the stored sessions; a normal run starts without them.
    MainLoad::loadDebugMode(c);

    applyGeometry();
    ResizeWindow();
    showPhone(AutoDial::Phone::NotConnected);
    m_tray->Tray_Add_Icon(windowIcon());
    // A desktop without a notification area never shows the icon nor its menu: the menu's entries
    // (Auto Add, Group Add, Exit) are then reached from the menu bar, opening it as a right click on
    // the icon would (it cancels a running group add).
    if (!m_tray->isAdded() && !menuBar()->actions().contains(m_tray->menu()->menuAction()))
        menuBar()->insertMenu(m_menus->helpMenu()->menuAction(), m_tray->menu());
    m_gridView->applyColumnLayout();

    MainLoad::defaultRefresh(c);
    Get_Time_Zone(state);

    if (const auto on = Keys::Options::SoundIconAtStartUp.read(s))
        m_statusLine->showSound(*on);
    if (const auto on = Keys::Remote::EnableRem.read(s))
        m_statusLine->showRemote(*on);

    ItemGridData &grid = c.grid();
    grid.colors.load(&s);
    applyGridColours();
    if (Keys::Options::AutoAdd.get(s))
        c.shell().AutoAddOn = true;
    m_menus->Form_Load();

    m_toolbar->setTooltip(4, MainLoad::refreshButtonTip(s, m_toolbar->button(4)->toolTip()));
    m_toolbar->setTooltip(13, MainLoad::clockButtonTip(s));

    MainLoad::openOperationLog(c);
    MainLoad::ensureSavedItems(c);
    MainLoad::clearInterruptedSaves(c);

    MainLoad::loadLocale(c);
    applySiteTips();
    MainLoad::loadClockFormat(c);
    if (const auto endTimes = Keys::Options::AEType.read(s))
        grid.setShowEndTime(int(*endTimes));
    // Remote control by mail: the first look into the mailbox comes one interval after the start. After
    // the log has opened: a seen list that can't be read is reported there.
    c.remoteControl().startPolling();

    // Categories, the item list and the grid.
    c.categories().Load_Categories_Menu();
    c.items().Load_Auction_Items();
    c.categories().adoptUncategorised();
    reloadGrid();

    // Automatic refresh from the start when so set.
    if (Keys::Options::AutoUpdateStart.get(s))
        MnuSubToggleUpdate_Click();
    else
        c.shell().AutoUpdateMins = 0;

    setStatus(Product::Name + QStringLiteral(" Version ") + Product::Version);

    if (Get_Cipher_Strength() != QLatin1String("128"))
        QMessageBox::critical(this, QStringLiteral("Version Error"),
                              QStringLiteral("This Program Requires Internet Explorer Version 5.5 or Later with 128 "
                                             "bit encryption."));

    showTaskbarButton(Keys::Options::Taskbar.get(s));

    updateCommandStates();
    // A start that runs the first-run wizard shows the window only once the wizard is closed: shown now and
    // hidden for the wizard a moment later, it would stand alone on the screen for a while, and come back
    // placed anew by the window manager.
    if (!c.shell().FirstRun)
        applyWindowState();
    Keys::Options::WHwnd.set(s, QString::number(quintptr(winId())));
    if (QWindow *w = windowHandle())
        w->installEventFilter(this);

    m_displayTime.start();
    c.scheduler().start();
    c.shell().StartupPending = true;
    m_loaded = true;
    if (m_showAfterLoad) {
        m_showAfterLoad = false;
        showFromOtherStart();
    }
    reportUnwritableFiles();
    reportSettingsProblems();
    // Asked to end while the load waited in a box of its own: the end comes once the run has begun.
    if (m_endAsked)
        QTimer::singleShot(0, this, &MainWindow::endWithoutQuestion);
    return true;
}

void MainWindow::applyGridColours()
{
    for (QWidget *w : {static_cast<QWidget *>(m_gridView), static_cast<QWidget *>(m_itemNumBox)})
        setUserBase(w, ItemGridModel::windowsColor(m_list.grid.colors.ColorGrid));
}

void MainWindow::applySiteTips()
{
    m_toolbar->setTooltip(7, m_profile.state.HomeButtonTip);
    m_toolbar->setTooltip(8, m_profile.state.SearchButtonTip);
}

void MainWindow::reportUnwritableFiles()
{
    // Said once, at start, where the user looks; the run goes on and the files stay as they are.
    const QStringList files = MainLoad::unwritableFiles(m_core);
    if (files.isEmpty())
        return;
    for (const QString &f : files)
        m_profile.state.log(QStringLiteral("Error! File Can't Be Written - ") + f);
    setStatus(QStringLiteral("Error! Some Files Can't Be Written..."));
    // Once the window is up and the load has returned.
    QTimer::singleShot(0, this, [this, text = MainLoad::unwritableFilesMessage(files)] { message(text); });
}

void MainWindow::reportSettingsProblems()
{
    // Said once, at start, once the window is up: a damaged settings file and passwords whose key is gone.
    const SettingsCheck::Damage &damage = m_core.settingsDamage();
    const QStringList locked = SettingsCheck::lockedSecrets(m_profile.state);
    QStringList messages;
    if (!damage.what.isEmpty()) {
        m_profile.state.log(SettingsCheck::damageLogLine(damage));
        messages << SettingsCheck::damageMessage(m_profile.settings.path(), damage);
    }
    if (!locked.isEmpty()) {
        m_profile.state.log(SettingsCheck::keyFileLogLine(m_profile.state, locked));
        messages << SettingsCheck::keyFileMessage(m_profile.state, locked);
    }
    for (const QString &text : std::as_const(messages))
        QTimer::singleShot(0, this, [this, text] { message(text); });
}

void MainWindow::applyWindowState()
{
    switch (WindowGeometry::loadState(&m_profile.settings)) {
    case 1:
        if (hidesWhenMinimised())
            setWindowState(Qt::WindowMinimized); // only the notification-area icon shows
        else
            showMinimized();
        break;
    case 2:
        showMaximized();
        break;
    default:
        show();
        break;
    }
}

void MainWindow::updateCommandStates()
{
    // The search button is the window's own (the Searches menu's); Setup comes from outside.
    if (QAction *a = m_toolbar->button(QStringLiteral("Setup")))
        a->setEnabled(bool(m_hooks.setupDialog));
}
