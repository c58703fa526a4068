#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

struct AppState;
class Categories;
class SignIn;

// The program's eBay member accounts: settings section Users (one key per member ID in lower case, the
// password in its protected form) and LogIn (one key per member, "1" = its password is asked before the
// account is used), the current member AppState::UserID and Options\LastUser, the member that becomes
// current at the next start. The Users tab of the Setup dialog, the login dialog and the first-run
// wizard keep accounts only through this class.
class MemberAccounts : public QObject
{
    Q_OBJECT
public:
    // The colours of the "Confirm Password:" label (Windows colour values).
    static constexpr quint32 ConfirmBlack = 0;
    static constexpr quint32 ConfirmRed = 255;
    static constexpr quint32 ConfirmGreen = 40960;

    // What a save did: the member ID saved (lower case), or the message that refused it.
    struct Saved
    {
        bool ok = false;
        QString member;
        QString message; // the refusal, or the confirmation "User <id> has been added or updated!"
        QString title;   // the message box's title ("User Added" after a save)
    };

    // categories: the current category is kept current by a save and names the window caption.
    MemberAccounts(AppState &state, Categories &categories, QObject *parent = nullptr);

    // The account list: the keys of Users in the store's order.
    QStringList members() const;
    // The member's stored password ("" when none); nothing when one is stored but can't be read.
    std::optional<QString> password(const QString &member) const;
    // Why the member's stored password can't be read, for the user ("" when it can).
    QString passwordProblem(const QString &member) const;
    // The member's LogIn value reads "1".
    bool requiresPassword(const QString &member) const;

    // Why an account can't be saved as typed, in the order the user is told: no member ID, no
    // password, no confirmation, a confirmation that differs; and a member ID that can't be a
    // settings key (a line break, "=", "[" or "]", blanks at either end) — it would break the store.
    // "" when it can.
    static QString checkPass(const QString &member, const QString &password, const QString &confirm);
    // The member ID alone: none, or one that can't be a settings key. "" when it can be stored.
    static QString memberProblem(const QString &member);
    // The label colour and whether "Require User Password" may be ticked, for the texts of the password
    // and confirmation boxes; nothing when the password box is empty (the label is left as it is).
    struct ConfirmState
    {
        quint32 colour = ConfirmBlack;
        bool requireEnabled = false;
    };
    static std::optional<ConfirmState> confirmState(const QString &password, const QString &confirm);

    // Adds or updates an account: the checks above, then the password (protected), LastUser, the LogIn
    // value, the current category kept current, and the member made current. A password that can't
    // be protected is refused with nothing stored.
    Saved saveUser(const QString &typedMember, const QString &password, const QString &confirm,
                   bool requirePassword);
    // Stores the password of an account without touching anything else (the first-run wizard's test
    // and Finish). False when it could not be protected; nothing is stored then.
    static bool storePassword(AppState &state, const QString &member, const QString &password);
    // Removes only the password of an account (the wizard's sign-in test that failed).
    static void removePassword(AppState &state, const QString &member);
    // Removes the member's Users, AdultLogin and LogIn keys and Options\LastUser (its own section of
    // mail settings stays). The current member becomes none when it was this one.
    void deleteUser(const QString &member);
    // Makes the member current and the one of the next start.
    void makeCurrent(const QString &member);
    // Makes the member current for this run only (admitted by its password at the login).
    void admit(const QString &member);

    // The main window's caption for the current member and category; with no member
    // "Quillon II  -  User:   -  Category:".
    QString caption() const;

signals:
    // The current member changed (or was deleted): the caption is this text now.
    void currentChanged(const QString &caption);

private:
    AppState &m_state;
    Categories &m_categories;
};
