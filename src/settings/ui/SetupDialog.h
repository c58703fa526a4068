#pragma once
#include "settings/MemberAccounts.h"
#include "settings/SetupLoad.h"
#include "settings/ui/SetupPrompts.h"

#include <QDialog>

#include <functional>

class AppCore;
class AutoUpdateTab;
class ConnectionsTab;
class OptionsTab;
class QPushButton;
class QTabWidget;
class RemoteTab;
class UsersTab;

// "Quillon II Setup": where the user changes every option after the first run. Five tabs (Users,
// Connections, Auto Update, Options, Remote); every control stores its own value the moment the user
// changes it, so "Done" and "Cancel" store nothing and only close the dialog (during a dial-up connection
// test they, and "Help", only end the test). Opening it stores what
// its load stores (SetupLoad), then fills every control from the settings. It is modeless; the program
// disables the main window while it is open. What it changes in the main window it announces through
// effects().
class SetupDialog : public QDialog
{
    Q_OBJECT
public:
    enum Tab { Users = 0, Connections, AutoUpdate, Options, Remote };

    // prompts: the boxes (nullptr: the default modal boxes).
    SetupDialog(AppCore &core, SetupPrompts *prompts = nullptr, QWidget *parent = nullptr);
    ~SetupDialog() override;

    // Stores the load's values and fills the tabs (called by the constructor).
    void Form_Load();
    // Cancel (also Esc and the close button): ends a running dial-up test, else closes.
    void reject() override;

    SetupEffects &effects() { return m_effects; }
    MemberAccounts &accounts() { return m_accounts; }
    const SetupLoad::Loaded &loaded() const { return m_loaded; }

    QTabWidget *TabStrip1() const { return m_tabs; }
    UsersTab *usersTab() const { return m_users; }
    ConnectionsTab *connectionsTab() const { return m_connections; }
    AutoUpdateTab *autoUpdateTab() const { return m_autoUpdate; }
    OptionsTab *optionsTab() const { return m_options; }
    RemoteTab *remoteTab() const { return m_remote; }
    QPushButton *OK() const { return m_done; }
    QPushButton *Cancel() const { return m_cancel; }
    QPushButton *SetupHelp() const { return m_help; }

    // The help page of a tab: the help file's anchor.
    static QString helpAnchor(int tab);
    // Where Help shows its page (the program's own browser window); unset: the prompts' openHelp.
    void setHelpOpener(std::function<void(const QUrl &)> open) { m_helpOpener = std::move(open); }

private:
    AppCore &m_core;
    SetupPrompts m_defaultPrompts;
    SetupPrompts &m_prompts;
    SetupEffects m_effects;
    MemberAccounts m_accounts;
    SetupLoad::Loaded m_loaded;
    QTabWidget *m_tabs;
    UsersTab *m_users;
    ConnectionsTab *m_connections;
    AutoUpdateTab *m_autoUpdate;
    OptionsTab *m_options;
    RemoteTab *m_remote;
    QPushButton *m_done;
    QPushButton *m_cancel;
    QPushButton *m_help;
    std::function<void(const QUrl &)> m_helpOpener;
};
