#include "settings/ui/SetupDialog.h"

#include "common/AppState.h"
#include "common/Paths.h"
#include "common/ui/WindowHelpers.h"
#include "settings/ui/AutoUpdateTab.h"
#include "settings/ui/ConnectionsTab.h"
#include "settings/ui/OptionsTab.h"
#include "settings/ui/RemoteTab.h"
#include "settings/ui/SetupContext.h"
#include "settings/ui/UsersTab.h"
#include "shell/AppCore.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

QString SetupDialog::helpAnchor(int tab)
{
    static const char *const anchors[5] = {"ID", "AD", "AU", "OP", "SR"};
    return tab >= 0 && tab < 5 ? QLatin1String(anchors[tab]) : QString();
}

SetupDialog::SetupDialog(AppCore &core, SetupPrompts *prompts, QWidget *parent)
    : QDialog(parent)
    , m_core(core)
    , m_prompts(prompts ? *prompts : m_defaultPrompts)
    , m_accounts(core.state(), core.categories())
    , m_tabs(new QTabWidget(this))
    , m_done(new QPushButton(QStringLiteral("Done"), this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_help(new QPushButton(QStringLiteral("Help"), this))
{
    setWindowTitle(QStringLiteral("Quillon II Setup"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // Return closes as Done does (a box's own check runs first, as it is left); Esc as Cancel.
    m_done->setDefault(true);
    const SetupContext context{m_core, m_prompts, m_effects, m_accounts};
    m_users = new UsersTab(context, m_tabs);
    m_connections = new ConnectionsTab(context, m_tabs);
    m_autoUpdate = new AutoUpdateTab(context, m_tabs);
    m_options = new OptionsTab(context, m_tabs);
    m_remote = new RemoteTab(context, m_tabs);
    m_tabs->addTab(m_users, QStringLiteral("Users"));
    m_tabs->addTab(m_connections, QStringLiteral("Connections"));
    m_tabs->addTab(m_autoUpdate, QStringLiteral("Auto Update"));
    m_tabs->addTab(m_options, QStringLiteral("Options"));
    m_tabs->addTab(m_remote, QStringLiteral("Remote"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_done);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_help);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons);

    connect(&m_accounts, &MemberAccounts::currentChanged, &m_effects, &SetupEffects::captionChanged);
    connect(m_users, &UsersTab::memberSwitched, m_remote, &RemoteTab::load);
    // During a dial-up connection test each of the three only ends the test (the Connections tab shows
    // again); the next click does the button's own work. Done and Cancel are alike: every change is
    // stored already.
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (!m_connections->endTest())
            accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_help, &QPushButton::clicked, this, [this] {
        if (m_connections->endTest())
            return;
        QUrl page = QUrl::fromLocalFile(m_core.paths().share(QStringLiteral("Help/QLIIHelp.Htm")));
        page.setFragment(helpAnchor(m_tabs->currentIndex()));
        // The dialog stays on top of other windows: it lets the help window come in front.
        Set_Topmost(this, false);
        if (m_helpOpener)
            m_helpOpener(page);
        else
            m_prompts.openHelp(page);
    });

    Form_Load();
}

SetupDialog::~SetupDialog()
{
    // The tabs go after the dialog's own members; a box that loses the focus on the way out must not
    // run its handler (a check, a store) against them.
    for (QWidget *w : findChildren<QWidget *>())
        w->blockSignals(true);
}

void SetupDialog::reject()
{
    // Cancel, Esc and the window's close button alike.
    if (!m_connections->endTest())
        QDialog::reject();
}

void SetupDialog::Form_Load()
{
    m_loaded = SetupLoad::storeLoadValues(m_core.state(), m_core.shell(), m_core.state().UserID);
    m_tabs->setCurrentIndex(Users);
    m_users->load();
    m_connections->load();
    m_autoUpdate->load();
    m_options->load();
    m_remote->load();
}
