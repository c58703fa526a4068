#pragma once
#include "sandbox/HttpMessage.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace sandbox {

class Site;

// The site's members: IDs (letter case ignored, as on the real site) with passwords, and the
// sessions a sign-in opens. A session is a random token in the session cookie "s"; a request
// belongs to a member when it carries the token of one of that member's open sessions. A session
// may also have passed the adult sign-in.
//
// One per site, owned by it: Members::of(site) makes it on first use and registers its control
// commands:
//   {"cmd":"member","id":"bob","password":"pw"}   add a member or change the password
//   {"cmd":"member","id":"bob","remove":true}     remove a member (and end its sessions)
//   {"cmd":"members"}                             {"members":[{"id","sessions","adult"}...],"refuse":b}
//   {"cmd":"endsessions","id":"bob"}              end the member's sessions (no "id": everybody's)
//   {"cmd":"refusesignin","on":true}              refuse every sign-in, even with the right password
class Members : public QObject
{
    Q_OBJECT
public:
    static const QByteArray SessionCookie;     // "s": the session token
    static const QByteArray PersistentCookie;  // "nonsession": set with an expiry date on sign-in

    static Members &of(Site &site);

    void setMember(const QString &id, const QString &password);
    bool removeMember(const QString &id);
    bool hasMember(const QString &id) const;
    QStringList memberIds() const;

    // Whether a sign-in with these credentials succeeds (never while refusing).
    bool checkPassword(const QString &id, const QString &password) const;
    void setRefuseSignIn(bool on) { m_refuse = on; }
    bool refuseSignIn() const { return m_refuse; }

    // Opens a session for the member and returns its token ("" for an unknown member).
    QByteArray openSession(const QString &id);
    void endSessions(const QString &id = {});
    int sessionCount(const QString &id) const;

    // The member (as registered) whose open session the request's Cookie headers carry, if any.
    std::optional<QString> memberForCookies(const Request &request) const;
    // Whether that session has passed the adult sign-in.
    bool adultForCookies(const Request &request) const;
    // Marks the request's session as past the adult sign-in; false when it carries no session.
    bool verifyAdult(const Request &request);

    // The Set-Cookie values of a fresh sign-in for the token.
    static QList<QByteArray> signInCookies(const QByteArray &token);

private:
    explicit Members(Site &site);
    void addCommands(Site &site);
    // The token of the first open session among the request's cookies.
    QByteArray sessionOf(const Request &request) const;

    struct Member
    {
        QString id; // as registered
        QString password;
    };
    struct Session
    {
        QString key; // member key (lower case)
        bool adult = false;
    };

    QHash<QString, Member> m_members;    // lower-case ID -> member
    QHash<QByteArray, Session> m_sessions; // token -> session
    bool m_refuse = false;
};

} // namespace sandbox
