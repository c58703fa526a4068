/*
 * Keeps the program's member accounts in the settings store. Passwords go through PasswordStore,
 * the LogIn flag and Options\LastUser go through the setting keys, and the current member lives in
 * AppState::UserID. The static checks (checkPass, memberProblem, confirmState) look only at typed
 * text and touch no state. saveUser runs checkPass first and writes nothing else unless the
 * password was stored. Each change of the current member sets UserID before emitting
 * currentChanged with caption(), so the emitted caption already names the new member.
 */
#include "settings/MemberAccounts.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "itemlist/Categories.h"
#include "net/PasswordStore.h"

namespace {
const QString AddedTitle = QStringLiteral("User Added");
} // namespace

MemberAccounts::MemberAccounts(AppState &state, Categories &categories, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_categories(categories)
{
}

QStringList MemberAccounts::members() const
{
    // Accounts are the key names of section Users, the keys that storePassword writes. A LogIn key
    // on its own adds no member to this list.
    return m_state.settings.keys(Keys::Users.name());
}

std::optional<QString> MemberAccounts::password(const QString &member) const
{
    // A new PasswordStore is built on the shared state for each call, so nothing is cached here
    // between reads.
    return PasswordStore(m_state).userPassword(member);
}

QString MemberAccounts::passwordProblem(const QString &member) const
{
    return PasswordStore(m_state).passwordProblem(member);
}

bool MemberAccounts::requiresPassword(const QString &member) const
{
    // An empty member never requires a password. Any LogIn text other than exactly "1" counts as
    // not required, whether it is missing, "0" or "True".
    return !member.isEmpty() && Keys::LogIn[member].text(m_state.settings) == QLatin1String("1");
}

// The first failing check wins. For example, an empty password together with a mismatched
// confirmation reports only "No User Password Entered....".
QString MemberAccounts::checkPass(const QString &member, const QString &password, const QString &confirm)
{
    if (member.isEmpty())
        return QStringLiteral("No User ID Entered....");
    if (password.isEmpty())
        return QStringLiteral("No User Password Entered....");
    if (confirm.isEmpty())
        return QStringLiteral("No User Confirmation Password Entered....");
    if (password != confirm)
        return QStringLiteral("Confirmation Password Doesn't Match Users Password");
    return memberProblem(member);
}

QString MemberAccounts::memberProblem(const QString &member)
{
    if (member.isEmpty())
        return QStringLiteral("No User ID Entered....");
    if (const QString problem = SettingText::nameProblem(member); !problem.isEmpty())
        return QStringLiteral("User ID not allowed: ") + problem;
    return {};
}

std::optional<MemberAccounts::ConfirmState> MemberAccounts::confirmState(const QString &password, const QString &confirm)
{
    if (password.isEmpty())
        return std::nullopt;
    if (confirm.isEmpty())
        return ConfirmState{ConfirmBlack, false};
    if (confirm != password)
        return ConfirmState{ConfirmRed, false};
    return ConfirmState{ConfirmGreen, true};
}

MemberAccounts::Saved MemberAccounts::saveUser(const QString &typedMember, const QString &password,
                                               const QString &confirm, bool requirePassword)
{
    // The ID is lower-cased before the checks, so "Bob" and "bob" save the same account and
    // Saved::member is "bob".
    const QString member = typedMember.toLower();
    if (const QString problem = checkPass(member, password, confirm); !problem.isEmpty())
        return {false, {}, problem, {}};
    // The password is written first, so when it fails, LastUser, LogIn and the category marks stay
    // as they were.
    if (!storePassword(m_state, member, password))
        return {false, {}, QStringLiteral("The password could not be stored protected; nothing was saved."), {}};
    IniFile &s = m_state.settings;
    Keys::Options::LastUser.set(s, member);
    Keys::LogIn[member].set(s, requirePassword);
    if (const QString category = m_categories.currentName(); !category.isEmpty())
        Keys::Categories[category].set(s, true);
    m_state.UserID = member;
    emit currentChanged(caption());
    return {true, member, QStringLiteral("User ") + member + QStringLiteral(" has been added or updated!"), AddedTitle};
}

bool MemberAccounts::storePassword(AppState &state, const QString &member, const QString &password)
{
    PasswordStore store(state);
    return store.store(Keys::Users[member.toLower()], password);
}

void MemberAccounts::removePassword(AppState &state, const QString &member)
{
    PasswordStore(state).remove(Keys::Users[member.toLower()]);
}

void MemberAccounts::deleteUser(const QString &member)
{
    if (member.isEmpty())
        return;
    IniFile &s = m_state.settings;
    PasswordStore(m_state).remove(Keys::Users[member]);
    Keys::AdultLogin[member].remove(s);
    // LastUser is removed whatever member it named, not only when it named this one.
    Keys::Options::LastUser.remove(s);
    Keys::LogIn[member].remove(s);
    // The caption changes and the signal fires only when the deleted member was the current one.
    if (member == m_state.UserID) {
        m_state.UserID.clear();
        emit currentChanged(caption());
    }
}

void MemberAccounts::makeCurrent(const QString &member)
{
    m_state.UserID = member;
    Keys::Options::LastUser.set(m_state.settings, member);
    emit currentChanged(caption());
}

void MemberAccounts::admit(const QString &member)
{
    m_state.UserID = member;
    emit currentChanged(caption());
}

QString MemberAccounts::caption() const
{
    // With no member the caption is this fixed text. Otherwise Categories builds it from the
    // current member and category.
    if (m_state.UserID.isEmpty())
        return QStringLiteral("Quillon II  -  User:   -  Category:");
    return m_categories.windowCaption();
}
