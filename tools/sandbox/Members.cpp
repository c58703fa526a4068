/*
 * Keeps the site's members and their sign-in sessions, and answers which member, if any, a
 * request's cookies belong to. Members are stored under their lower-cased id, so lookups ignore
 * letter case, while the id as last set is kept for display. A session is a random hex token
 * mapped to the member's key and an adult flag, and it counts only while its member still exists.
 * One instance per Site is created on first use by of(), parented to the site, and it registers
 * its control commands at that point.
 */
#include "sandbox/Members.h"

#include "sandbox/Site.h"

#include <QJsonArray>
#include <QRandomGenerator>

namespace sandbox {

const QByteArray Members::SessionCookie = "s";
const QByteArray Members::PersistentCookie = "nonsession";

namespace {
QString keyOf(const QString &id)
{
    return id.toLower();
}
} // namespace

Members &Members::of(Site &site)
{
    // Only direct children are searched, so later calls find the same instance and only one is
    // made per site; the site owns it through QObject parenting.
    if (auto *existing = site.findChild<Members *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new Members(site);
}

Members::Members(Site &site)
    : QObject(&site)
{
    addCommands(site);
}

void Members::addCommands(Site &site)
{
    site.onCommand(QStringLiteral("member"), [this](const QJsonObject &o) {
        const QString id = o.value(QLatin1String("id")).toString();
        if (id.isEmpty())
            return Site::refusal(QStringLiteral("member: no id"));
        // Removal needs no password, and the answer tells whether the member existed.
        if (o.value(QLatin1String("remove")).toBool())
            return QJsonObject{{QLatin1String("removed"), removeMember(id)}};
        // isString rejects a missing or non-string password but accepts an empty string.
        if (!o.value(QLatin1String("password")).isString())
            return Site::refusal(QStringLiteral("member: no password"));
        setMember(id, o.value(QLatin1String("password")).toString());
        return QJsonObject{};
    });
    site.onCommand(QStringLiteral("members"), [this](const QJsonObject &) {
        QJsonArray list;
        for (const Member &m : std::as_const(m_members)) {
            int adult = 0;
            for (const Session &s : std::as_const(m_sessions))
                if (s.key == keyOf(m.id) && s.adult)
                    ++adult;
            list.append(QJsonObject{{QLatin1String("id"), m.id},
                                    {QLatin1String("sessions"), sessionCount(m.id)},
                                    {QLatin1String("adult"), adult}});
        }
        return QJsonObject{{QLatin1String("members"), list}, {QLatin1String("refuse"), m_refuse}};
    });
    site.onCommand(QStringLiteral("endsessions"), [this](const QJsonObject &o) {
        endSessions(o.value(QLatin1String("id")).toString());
        return QJsonObject{};
    });
    site.onCommand(QStringLiteral("refusesignin"), [this](const QJsonObject &o) {
        // A missing "on" defaults to true, so the command given alone turns refusal on.
        setRefuseSignIn(o.value(QLatin1String("on")).toBool(true));
        return QJsonObject{};
    });
}

void Members::setMember(const QString &id, const QString &password)
{
    // Setting an existing id, in any letter case, replaces its password and stored spelling.
    // Existing sessions stay, because they are keyed by the lower-cased id.
    m_members.insert(keyOf(id), Member{id, password});
}

bool Members::removeMember(const QString &id)
{
    // Sessions are ended first so none outlives its member.
    endSessions(id);
    return m_members.remove(keyOf(id)) > 0;
}

bool Members::hasMember(const QString &id) const
{
    return m_members.contains(keyOf(id));
}

QStringList Members::memberIds() const
{
    QStringList out;
    for (const Member &m : m_members)
        out.append(m.id);
    out.sort(Qt::CaseInsensitive);
    return out;
}

bool Members::checkPassword(const QString &id, const QString &password) const
{
    // While refusal is on, every password check fails whatever the member table holds.
    if (m_refuse || id.isEmpty())
        return false;
    const auto it = m_members.constFind(keyOf(id));
    return it != m_members.constEnd() && it->password == password;
}

QByteArray Members::openSession(const QString &id)
{
    if (!hasMember(id))
        return {};
    QByteArray token;
    // Draws 128 bits from the system generator, hex-encoded to 32 characters. The loop draws again
    // if the token collides with a live one.
    do {
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words);
        token = QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex();
    } while (m_sessions.contains(token));
    m_sessions.insert(token, Session{keyOf(id), false});
    return token;
}

void Members::endSessions(const QString &id)
{
    // An empty id ends every session of every member.
    if (id.isEmpty()) {
        m_sessions.clear();
        return;
    }
    const QString key = keyOf(id);
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
        it = it->key == key ? m_sessions.erase(it) : std::next(it);
}

int Members::sessionCount(const QString &id) const
{
    const QString key = keyOf(id);
    int n = 0;
    for (const Session &s : m_sessions)
        if (s.key == key)
            ++n;
    return n;
}

QByteArray Members::sessionOf(const Request &request) const
{
    for (const QByteArray &header : request.headerValues("Cookie")) {
        for (const QByteArray &piece : header.split(';')) {
            const QByteArray pair = piece.trimmed();
            const int eq = pair.indexOf('=');
            // Only pieces named exactly "s" count: the name is case-sensitive and surrounding
            // blanks are trimmed. The first live token across all Cookie headers wins, and unknown
            // tokens are skipped rather than ending the search.
            if (eq <= 0 || pair.left(eq).trimmed() != SessionCookie)
                continue;
            const QByteArray token = pair.mid(eq + 1).trimmed();
            const auto it = m_sessions.constFind(token);
            if (it != m_sessions.constEnd() && m_members.contains(it->key))
                return token;
        }
    }
    return {};
}

std::optional<QString> Members::memberForCookies(const Request &request) const
{
    const QByteArray token = sessionOf(request);
    if (token.isEmpty())
        return std::nullopt;
    // sessionOf has already found both the token and its member, so these lookups return real
    // entries.
    return m_members.value(m_sessions.value(token).key).id;
}

bool Members::adultForCookies(const Request &request) const
{
    const QByteArray token = sessionOf(request);
    return !token.isEmpty() && m_sessions.value(token).adult;
}

bool Members::verifyAdult(const Request &request)
{
    const QByteArray token = sessionOf(request);
    if (token.isEmpty())
        return false;
    // The flag marks the session, not the member, so a new session of the same member starts
    // unverified.
    m_sessions[token].adult = true;
    return true;
}

QList<QByteArray> Members::signInCookies(const QByteArray &token)
{
    // The session cookie has no expiry. The second cookie carries a fixed value, and sessionOf
    // never reads it back.
    return {SessionCookie + '=' + token + "; path=/",
            PersistentCookie + "=BAQAAAAE; Expires=Sun, 17-Jan-2038 19:14:07 GMT; path=/"};
}

} // namespace sandbox
