#include "shell/ui/MainWindow.h"

#include "shell/ui/BrowserWindow.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "common/Version.h"
#include "common/WindowPlacement.h"
#include "common/ui/FocusReturn.h"
#include "common/ui/ProgramIcon.h"
#include "common/ui/WindowHelpers.h"
#include "core/ItemList.h"
#include "engine/AutoDial.h"
#include "engine/ClockSync.h"
#include "engine/ItemRefresh.h"
#include "itemlist/Categories.h"
#include "itemlist/GridInteraction.h"
#include "itemlist/ItemAlarms.h"
#include "itemlist/ui/ItemGridView.h"
#include "mail/RemoteControl.h"
#include "shell/AppCore.h"
#include "shell/Sounds.h"
#include "feedback/ui/FeedbackWindow.h"
#include "shell/ui/FeedbackCommands.h"
#include "shell/ui/ListFileMenus.h"
#include "shell/ui/MainMenus.h"
#include "shell/ui/MessageBox.h"
#include "shell/ui/SoundPlayer.h"
#include "shell/ui/StatusLine.h"
#include "shell/ui/Toolbar.h"
#include "shell/ui/Tray.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

MainWindow::MainWindow(AppCore &core, QWidget *parent)
    : QMainWindow(parent)
    , m_core(core)
    , m_profile{core.paths(), core.settings(), core.state(), core.shell(), core.clock()}
    , m_list{core.items(),      core.grid(),          core.categories(), core.gridInteraction(),
             core.itemDelete(), core.remainingText(), core.groupAdd(),   core.refresh()}
    , m_services{core.sounds(), core.remoteControl(), core.clockSync(), core.autoUpdate(), core.autoDial()}
{
    setWindowTitle(Product::Name);
    // main() gives the application the program's icon before any window shows; a window built without
    // it (a test's) takes it here. This window has no icon of its own, so that it and the notification
    // area's icon carry the application's.
    useProgramIcon();
    m_tray = new Tray(this);
    connect(m_tray, &Tray::leftClick, this, &MainWindow::trayLeftClick);
    connect(m_tray, &Tray::menuRequested, this, &MainWindow::trayMenuRequested);
    QAction *trayGroupAdd = m_tray->menu()->addAction(QStringLiteral("Group Add"));
    trayGroupAdd->setObjectName(QStringLiteral("MnuGrpAdd"));
    connect(trayGroupAdd, &QAction::triggered, this, &MainWindow::MnuGrpAdd_Click);
    m_tray->menu()->addSeparator();
    QAction *trayExit = m_tray->menu()->addAction(QStringLiteral("Exit"));
    trayExit->setObjectName(QStringLiteral("MnuSysTrayExit"));
    connect(trayExit, &QAction::triggered, this, &MainWindow::MnuExit_Click);
    buildWidgets();
    buildMenus();

    m_player = new SoundPlayer(this);
    // Without a player program the sounds are silent: said once, in the log. The status line stays with
    // what the sound came with, the two-minute warning of a bid among them.
    m_player->setMissingPlayerNotice([this] { m_profile.state.log(SoundPlayer::MissingPlayerText); });
    m_services.sounds.setOutput(m_player);

    m_displayTime.setInterval(1000);
    connect(&m_displayTime, &QTimer::timeout, this, &MainWindow::DisplayTime_Timer);
    // A second is ample for the window manager's answers to a show to have come in.
    m_showSettle.setSingleShot(true);
    m_showSettle.setInterval(1000);
    connect(&m_core.alarms(), &ItemAlarms::alarmFired, this, &MainWindow::showForAlarm);

    m_attachment = m_core.attachWindow(*this);
    connect(&m_list.items, &ItemList::changed, this, &MainWindow::reloadGrid);
    connect(&m_services.autoDial, &AutoDial::phoneChanged, this, &MainWindow::showPhone);
    connect(&m_list.refresh, &ItemRefresh::bidFormLabels, this, &MainWindow::setBidFormLabels);
    connect(&m_services.clockSync, &ClockSync::daytimeQueryRunning, this, [this](bool running) {
        holdInput(InputHold::DaytimeQuery, running);
        setDisplayTimeEnabled(!running);
    });
}

MainWindow::~MainWindow()
{
    m_displayTime.stop();
    m_services.sounds.setOutput(nullptr);
    for (const QPointer<BrowserWindow> &browser : std::as_const(m_browsers))
        delete browser.data();
    // m_attachment, the last member, goes first and detaches the window from the core.
}

void MainWindow::buildWidgets()
{
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(5, 0, 11, 0);
    column->setSpacing(3);

    // The toolbar band with the connection picture beside the toolbar.
    auto *band = new QHBoxLayout;
    m_toolbar = new Toolbar(central);
    connect(m_toolbar, &Toolbar::ButtonClick, this, &MainWindow::Toolbar1_ButtonClick);
    m_phone = new QLabel(central);
    m_phone->setObjectName(QStringLiteral("Phone"));
    m_phone->setFixedSize(32, 32);
    m_phone->hide();
    band->addWidget(m_toolbar);
    band->addSpacing(40);
    band->addWidget(m_phone);
    band->addStretch(1);
    column->addLayout(band);

    // The item row: number box and the selected item's details.
    auto *row = new QHBoxLayout;
    m_itemNumLab = new QLabel(QStringLiteral("Item #"), central);
    m_itemNumBox = new QLineEdit(central);
    m_itemNumBox->setObjectName(QStringLiteral("ItemNumBox"));
    // The design width, or what a twelve-digit item number needs in this font with the box's frame
    // and text margins.
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, m_itemNumBox);
    m_itemNumBox->setFixedWidth(
        qMax(86, m_itemNumBox->fontMetrics().horizontalAdvance(QStringLiteral("000000000000")) + 2 * (frame + 2) + 2));
    auto *highBidderLab = new ClickLabel(QStringLiteral("High Bidder:"), central);
    m_highBidderLab = highBidderLab;
    m_highBidderLab->setObjectName(QStringLiteral("HighBidderLab"));
    m_highBidderLab->setFixedWidth(213);
    // A click on the high bidder opens the bidder's feedback page; a double click on the number box
    // empties it.
    connect(highBidderLab, &ClickLabel::clicked, this, [this] { m_list.interaction.HighBidderLab_Click(); });
    m_itemNumBox->installEventFilter(this);
    // Return in the box adds the number typed, as the toolbar's Add does.
    connect(m_itemNumBox, &QLineEdit::returnPressed, this, [this] { Toolbar1_ButtonClick(QStringLiteral("Add")); });
    m_labSeller = new ClickLabel(QStringLiteral("Seller:"), central);
    m_labSeller->setObjectName(QStringLiteral("labSeller"));
    // A long seller name is cut at the window's edge; it never widens the window past the screen.
    m_labSeller->setMinimumWidth(1);
    m_labSeller->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_itemNumLab);
    row->addWidget(m_itemNumBox);
    row->addSpacing(4);
    row->addWidget(m_highBidderLab);
    row->addWidget(m_labSeller, 1);
    column->addLayout(row);

    // The grid, with the log box over it when shown.
    m_gridStack = new QStackedWidget(central);
    m_gridView = new ItemGridView(m_list.grid, m_list.interaction, m_gridStack);
    m_gridView->setObjectName(QStringLiteral("ItemGrid"));
    m_gridStack->addWidget(m_gridView);
    m_opLogBox = new QPlainTextEdit(m_gridStack);
    m_opLogBox->setObjectName(QStringLiteral("OpLog"));
    m_opLogBox->setReadOnly(true);
    m_gridStack->addWidget(m_opLogBox);
    column->addWidget(m_gridStack, 1);
    setCentralWidget(central);

    m_statusLine = new StatusLine(this);
    statusBar()->addWidget(m_statusLine, 1);
    statusBar()->setSizeGripEnabled(false);
    connect(m_statusLine->SoundIcon(), &ClickLabel::clicked, this, &MainWindow::Toggle_Sound);
    connect(m_statusLine->EmailIcon(), &ClickLabel::clicked, this, [this] { m_services.remote.EmailIcon_Click(); });
    connect(&m_services.remote, &RemoteControl::iconChanged, this, [this](bool shown, bool on) {
        m_statusLine->EmailIcon()->setVisible(shown);
        m_statusLine->showRemote(on);
    });
    connect(m_statusLine->TimeToUpdateLab(), &ClickLabel::clicked, this, &MainWindow::MnuSubToggleUpdate_Click);
    connect(m_statusLine->MsgLab(), &ClickLabel::clicked, this, &MainWindow::changeCategory);
    m_statusLine->TimeIs()->installEventFilter(this);
}

void MainWindow::buildMenus()
{
    m_fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    m_listFiles = new ListFileMenus(*this, m_core);
    m_listFiles->addFileEntries(m_fileMenu);
    QAction *kot = m_fileMenu->addAction(QStringLiteral("Keep On Top"));
    kot->setObjectName(QStringLiteral("MnuTitleKOT"));
    connect(kot, &QAction::triggered, this, &MainWindow::MnuTitleKOT_Click);
    m_fileMenu->addSeparator();
    QAction *exit = m_fileMenu->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("MnuExit"));
    connect(exit, &QAction::triggered, this, &MainWindow::MnuExit_Click);

    m_categoriesMenu = menuBar()->addMenu(QStringLiteral("&Categories"));
    connect(&m_list.categories, &Categories::menusChanged, this, &MainWindow::categoriesChanged);
    rebuildCategoryMenus();
    m_feedback = new FeedbackCommands(*this, m_core, m_labSeller);
    m_menus = new MainMenus(*this, m_core);
    m_listFiles->addPageEntries(m_menus->viewMenu(), m_menus->myEbayMenu());
}

double MainWindow::dpiX() const
{
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchX() : 96.0;
}

double MainWindow::dpiY() const
{
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchY() : 96.0;
}

TwipsRect MainWindow::normalGeometryTwips() const
{
    const QRect normal = (isMinimized() || isMaximized()) ? normalGeometry() : geometry();
    const QPoint at = (isMinimized() || isMaximized()) ? normal.topLeft() : pos();
    return {WindowGeometry::toTwips(at.x(), dpiX()), WindowGeometry::toTwips(at.y(), dpiY()),
            WindowGeometry::toTwips(normal.width(), dpiX()), WindowGeometry::toTwips(normal.height(), dpiY())};
}

int MainWindow::windowStateCode() const
{
    if (windowState() & Qt::WindowMinimized)
        return 1;
    if (windowState() & Qt::WindowMaximized)
        return 2;
    return 0;
}

void MainWindow::applyGeometry()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    const QRect screenRect = s ? s->geometry() : QRect(0, 0, 800, 600);
    const QRect workArea = s ? s->availableGeometry() : screenRect;
    // Known only once the window manager has framed the window: none at a start.
    const QMargins frame = frameMargins(this);
    const IniFile &settings = m_profile.settings;
    using namespace Keys::Options;
    if (!NormalWidth.isStored(settings) && !NormalHeight.isStored(settings) && !NormalTop.isStored(settings)
        && !NormalLeft.isStored(settings)) {
        // A first start: two thirds of the work area (never less than the stored size's default), centred,
        // so the titles have room.
        const QSize least(WindowGeometry::toPixels(NormalWidth.defaultValue(), dpiX()) + frame.left() + frame.right(),
                          WindowGeometry::toPixels(NormalHeight.defaultValue(), dpiY()) + frame.top() + frame.bottom());
        const QSize share = (workArea.size() * 2 / 3).expandedTo(least);
        const QRect centred = WindowPlacement::centredFrame(share, workArea);
        placeOnScreen(this, centred.topLeft(), centred.size().shrunkBy(frame));
        return;
    }
    const TwipsRect r = WindowGeometry::loadNormal(&m_profile.settings,
                                                   WindowGeometry::toTwips(screenRect.width(), dpiX()),
                                                   WindowGeometry::toTwips(screenRect.height(), dpiY()));
    // The stored place is the frame's corner (as the exit stores it), the size the window's own area's;
    // a place or size no screen can show is moved and fitted onto one.
    const QPoint at(screenRect.x() + WindowGeometry::toPixels(r.left, dpiX()),
                    screenRect.y() + WindowGeometry::toPixels(r.top, dpiY()));
    placeOnScreen(this, at, QSize(WindowGeometry::toPixels(r.width, dpiX()), WindowGeometry::toPixels(r.height, dpiY())));
}

bool MainWindow::hidesWhenMinimised() const
{
    if (!m_tray->isAdded())
        return false;
    return !Keys::Options::Taskbar.get(m_profile.settings);
}

void MainWindow::showTaskbarButton(bool wanted)
{
    Set_Taskbar_Button(this, wanted || !m_tray->isAdded());
}

void MainWindow::hideToTray()
{
    if (m_tray->isAdded())
        hide();
    else
        showMinimized();
}

bool MainWindow::event(QEvent *event)
{
    // Keys are watched on the native window, which a change of window flags replaces.
    if (event->type() == QEvent::WinIdChange && m_loaded && windowHandle())
        windowHandle()->installEventFilter(this);
    return QMainWindow::event(event);
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Setup holds the window as a modal dialog does: the window made active while it is open (the window
    // manager focusing it as a change of flags maps it anew, or a click on it) hands the keys back to
    // Setup, which Escape and Return are meant for.
    if (event->type() == QEvent::ActivationChange && QApplication::activeWindow() == this
        && (m_inputHolds & int(InputHold::SetupOpen)) != 0 && m_setupDialog && m_setupDialog->isVisible()) {
        QTimer::singleShot(0, this, [this] {
            if ((m_inputHolds & int(InputHold::SetupOpen)) != 0 && m_setupDialog && m_setupDialog->isVisible()) {
                m_setupDialog->raise();
                m_setupDialog->activateWindow();
            }
        });
    }
    if (event->type() == QEvent::WindowStateChange) {
        if (isMinimized() && m_showSettle.isActive()) {
            // Brought back a moment ago: a minimised state now is the window manager's word from before
            // (a window hidden while minimised can be mapped minimised again). It must not hide the
            // window once more; the window is shown normal again instead.
            QTimer::singleShot(0, this, [this] {
                if (m_showSettle.isActive() && isMinimized()) {
                    setWindowState(windowState() & ~Qt::WindowMinimized);
                    show();
                    raise();
                    activateWindow();
                }
            });
        } else if (isMinimized() && hidesWhenMinimised()) {
            const int request = ++m_hideRequest;
            m_hidePending = true;
            QTimer::singleShot(0, this, [this, request] {
                if (request != m_hideRequest)
                    return; // a show came first
                m_hidePending = false;
                if (isMinimized()) {
                    hide();
                    m_minimisedToTray = true;
                }
            });
        }
        ResizeWindow();
    }
}

void MainWindow::bringBack(Qt::WindowStates state)
{
    const int request = ++m_hideRequest;
    m_hidePending = false;
    m_minimisedToTray = false;
    if (!isHidden()) {
        showBack(state);
        return;
    }
    // A window hidden a moment ago (sent to the notification area) is shown again once the window manager
    // has let it go: mapped before that, IceWM never shows it again.
    whenFreeToShow(this, [self = QPointer<MainWindow>(this), request, state] {
        // A hide asked for meanwhile, a later bring-back, or the window's end, stands.
        if (self && request == self->m_hideRequest && !self->m_unloaded)
            self->showBack(state);
    });
}

void MainWindow::showBack(Qt::WindowStates state)
{
    m_showSettle.start();
    // The toolkit's way out of the minimised state maps a hidden window at once, before its show could
    // write the states it asks for (kept off the taskbars): such a window is shown first, minimised as it
    // is, and so mapped with them.
    if (isHidden() && isMinimized())
        show();
    setWindowState(state);
    show();
    raise();
    activateWindow();
}

void MainWindow::showForAlarm()
{
    if (isVisible() && !m_hidePending)
        return;
    bringBack(Qt::WindowNoState);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    ResizeWindow();
}

void MainWindow::trayLeftClick()
{
    refreshTrayTip();
    if (isMinimized() || (m_minimisedToTray && isHidden())) {
        bringBack(m_prevWindowState == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
        return;
    }
    // Also a window that the "/MINIMIZED" start hid: it is in the normal state.
    m_prevWindowState = isMaximized() ? 2 : 0;
    showMinimized(); // hidden by the state change when no taskbar button is wanted
}

void MainWindow::trayMenuRequested()
{
    refreshTrayTip();
    AppState &state = m_profile.state;
    if (state.AddingItems) {
        state.AddingItems = false;
        if (!isVisible())
            m_tray->Tray_Show_Balloon(QStringLiteral("Finishing Current Download"),
                                      QStringLiteral("Group Add Cancelled! "), 1, Tray::BalloonFlag);
        setStatus(QStringLiteral("Group Add Cancelled!"));
    }
    activateWindow();
}

void MainWindow::showFromOtherStart()
{
    // Asked while the load still runs (the login dialog waits for the user): the window would show
    // empty. The request is kept for the load's end.
    if (!m_loaded) {
        m_showAfterLoad = true;
        return;
    }
    bringBack(Qt::WindowNoState);
}

// ---- WindowPort ----

void MainWindow::setStatus(const QString &text)
{
    Notices::setStatus(text);
    m_statusLine->MsgLab()->setText(text);
}

void MainWindow::showBalloon(const QString &text, const QString &title, int icon)
{
    m_tray->Tray_Show_Balloon(text, title, icon, Tray::BalloonFlag);
}

void MainWindow::playSound(const QString &name, int loops)
{
    m_services.sounds.SoundEffects(name, loops);
}

void MainWindow::message(const QString &text)
{
    QMessageBox::information(promptOwner(), Product::Name, text);
}

void MainWindow::message(const QString &text, MessageIcon icon, const QString &title)
{
    QMessageBox::Icon shown = QMessageBox::Information;
    if (icon == MessageIcon::Exclamation)
        shown = QMessageBox::Warning;
    else if (icon == MessageIcon::Critical)
        shown = QMessageBox::Critical;
    QMessageBox box(shown, title.isEmpty() ? Product::Name : title, text, QMessageBox::Ok, promptOwner());
    box.exec();
}

void MainWindow::holdInput(InputHold why, bool held)
{
    const bool wasHeld = m_inputHolds != 0;
    if (held)
        m_inputHolds |= int(why);
    else
        m_inputHolds &= ~int(why);
    const bool isHeld = m_inputHolds != 0;
    if (isHeld == wasHeld)
        return;
    // The window's own controls alone: the windows it owns (the bid dialog, Item Comment, the feedback
    // and update windows) are forms of their own, and what is typed into them meanwhile must all arrive.
    // The keys typed once the window is back go where they went before, into "Item #" as a rule.
    if (isHeld) {
        m_heldControls.clear();
        for (QObject *child : children())
            if (auto *w = qobject_cast<QWidget *>(child); w && !w->isWindow())
                m_heldControls.append(w);
        setEnabledKeepingFocus(m_heldControls, false);
    } else {
        setEnabledKeepingFocus(std::exchange(m_heldControls, {}), true);
    }
}

void MainWindow::setDisplayTimeEnabled(bool on)
{
    // Once unloaded the window ticks no more, whatever ends after it (a daytime query under way).
    if (on && !m_unloaded)
        m_displayTime.start();
    else
        m_displayTime.stop();
}

void MainWindow::setItemNumBox(const QString &text)
{
    m_itemNumBox->setText(text);
}

void MainWindow::addComment(const QString &itemNumber)
{
    // Not for an add the end let finish: the window would open as the program goes, and empty the
    // clipboard, where a hand-over refused meanwhile waits for the next start.
    if (m_hooks.comment && !m_waitingForTakenWork && !m_unloaded)
        m_hooks.comment(itemNumber);
}

int MainWindow::keyShift() const
{
    return m_profile.shell.KeyShift;
}

QCoro::Task<QString> MainWindow::problemReport()
{
    return m_menus->signInTestReport();
}

void MainWindow::setClipboardText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

// ---- Other parts of the port ----

void MainWindow::showPhone(AutoDial::Phone image)
{
    const QStyle::StandardPixmap icon = image == AutoDial::Phone::Connected  ? QStyle::SP_DialogYesButton
                                        : image == AutoDial::Phone::Dialling ? QStyle::SP_BrowserReload
                                                                             : QStyle::SP_DriveNetIcon;
    m_phone->setPixmap(style()->standardIcon(icon).pixmap(32, 32));
    m_phone->setProperty("image", int(image));
}

bool MainWindow::mainWindowVisible() const
{
    return isVisible();
}

void MainWindow::setMainWindowVisible(bool on)
{
    // Hidden for a moment (a dial-up macro), shown again as a window brought back from the notification area
    // is: once the window manager has let it go, and where it stood (shown plainly, IceWM puts it a title bar
    // lower from the second time on). A minimised one is shown minimised, as it was.
    if (on && isHidden() && !isMinimized())
        bringBack(windowState() & ~Qt::WindowActive);
    else
        setVisible(on);
}


std::unique_ptr<TimedMessage> MainWindow::DisplayMsg(const QString &Msg, bool ShowButtons, int Seconds, int FontSize,
                                                     bool FontFlag)
{
    auto box = std::make_unique<TimedMessageBox>();
    box->DisplayMsg(Msg, ShowButtons, Seconds, FontSize, FontFlag);
    return box;
}


FeedbackWindow *MainWindow::feedbackWindow() const
{
    return m_feedback->feedbackWindow();
}

QMenu *MainWindow::feedbackMenu() const
{
    return m_feedback->menu();
}

QWidget *MainWindow::promptOwner()
{
    // The window the user works in: a modal one (the first-run wizard, the login dialog, the feedback
    // window, the bid set-up), else the Setup dialog, which stays on top while the main window is
    // disabled under it. A box under any of them could never be answered.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
    FeedbackWindow *open = feedbackWindow();
    if (open && open->isVisible())
        return open;
    if (m_setupDialog && m_setupDialog->isVisible())
        return m_setupDialog;
    return isVisible() ? this : nullptr;
}

void MainWindow::setFeedbackStatus(const QString &text)
{
    if (FeedbackWindow *open = feedbackWindow())
        open->setFeedbackStatus(text);
}
