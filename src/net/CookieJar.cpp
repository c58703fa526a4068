/*
 * Keeps each member's cookies in an INI file with a Persistent and a Session section per member.
 * Save_Cookies picks the name=value pairs out of raw Set-Cookie header lines and sorts them by
 * their Expires date: no date goes to the session section, a date not yet past goes to the
 * persistent one, and a past date removes the cookie. The readers open the file fresh on each call
 * and join the pairs into a Cookie header. The file is created only when a change is saved,
 * readable and writable by its owner alone.
 */
#include "net/CookieJar.h"

#include "common/Clock.h"
#include "common/FileWrite.h"
#include "common/IniFile.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
const QFileDevice::Permissions privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Returns 0 for an unknown abbreviation, which makes the QDate built from it invalid.
int monthNumber(const QString &abbrev)
{
    static const char *const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    for (int i = 0; i < 12; ++i)
        if (abbrev.compare(QLatin1String(months[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
}

// A cookie name that would change the file's structure ("[x" reads as a section, ";x" as a comment)
// is not stored.
bool storableName(const QString &name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1Char('[')) && !name.startsWith(QLatin1Char(';'));
}

// A control character (a bare CR among them) in a cookie would go back raw in the Cookie header of
// every later request, and a CR would split the jar's own line: such a cookie is refused.
bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}
} // namespace

CookieJar::CookieJar(QString path, const Clock *clock)
    : m_path(std::move(path))
    , m_clock(clock)
{
}

QString CookieJar::persistentSection(const QString &UserID)
{
    return UserID + QStringLiteral(" Persistent");
}

QString CookieJar::sessionSection(const QString &UserID)
{
    return UserID + QStringLiteral(" Session");
}

// Creates the folder and an empty file with owner-only permissions before IniFile writes, so the
// file is never created with wider rights.
bool CookieJar::prepareFile() const
{
    if (QFileInfo::exists(m_path))
        return true;
    const QString dir = QFileInfo(m_path).absolutePath();
    if (!makePrivateFolder(dir))
        return false;
    QFile f(m_path);
    if (!f.open(QIODevice::WriteOnly, privateFile))
        return false;
    f.close();
    return true;
}

void CookieJar::Save_Cookies(const QString &Headers, const QString &UserID)
{
    if (Headers.isEmpty() || UserID.isEmpty())
        return;
    IniFile ini(m_path);
    // Changes are collected and written once, at the end, and only if a cookie line changed
    // anything.
    ini.setAutoSave(false);
    bool changed = false;
    const QStringList lines = Headers.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const int colon = line.indexOf(QLatin1Char(':'));
        // Header names match without regard to letter case, and lines without a colon are skipped.
        if (colon < 0 || line.left(colon).trimmed().compare(QLatin1String("Set-Cookie"), Qt::CaseInsensitive) != 0)
            continue;
        const QString text = line.mid(colon + 1).trimmed();
        const int semi = text.indexOf(QLatin1Char(';'));
        // Only the first pair is kept and the attributes after ';' are dropped: "a=1; Path=/"
        // stores a as "1".
        const QString pair = semi < 0 ? text : text.left(semi);
        const int eq = pair.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = pair.left(eq).trimmed();
        // The value is not trimmed, so spaces inside it are stored as they came.
        const QString value = pair.mid(eq + 1);
        if (!storableName(name) || hasControlCharacter(name) || hasControlCharacter(value))
            continue;
        if (!text.contains(QLatin1String("Expires="), Qt::CaseInsensitive)) {
            ini.setValue(sessionSection(UserID), name, value);
        } else if (Get_Cookie_Days_Left(text) >= 0) {
            ini.setValue(persistentSection(UserID), name, value);
        } else if (name == QLatin1String("sru")) {
            continue; // an expired "sru" leaves the stored one as it was
        } else {
            // The site deletes a cookie by sending it expired.
            ini.removeKey(persistentSection(UserID), name);
            ini.removeKey(sessionSection(UserID), name);
        }
        changed = true;
    }
    // The permissions are set again after the save, in case the write left the file with other
    // rights.
    if (changed && prepareFile() && ini.save())
        QFile::setPermissions(m_path, privateFile);
}

QList<QPair<QString, QString>> CookieJar::entries(const QString &section) const
{
    QList<QPair<QString, QString>> out;
    const IniFile ini(m_path);
    for (const QString &key : ini.keys(section))
        out.append({key, ini.value(section, key)});
    return out;
}

QString CookieJar::cookieValue(const QString &UserID) const
{
    if (UserID.isEmpty())
        return {};
    const IniFile ini(m_path);
    QStringList parts;
    // Persistent cookies come before session cookies, and a name present in both sections appears
    // twice.
    for (const QString &section : {persistentSection(UserID), sessionSection(UserID)})
        for (const QString &key : ini.keys(section))
            parts.append(key + QLatin1Char('=') + ini.value(section, key));
    return parts.join(QLatin1String("; "));
}

QString CookieJar::Get_Cookie_Header(const QString &UserID) const
{
    const QString v = cookieValue(UserID);
    return v.isEmpty() ? QString() : QStringLiteral("Cookie: ") + v + QStringLiteral("\r\n");
}

bool CookieJar::Clear_Cookie_Section(const QString &Section)
{
    // A missing file or a missing section counts as already cleared.
    if (!QFileInfo::exists(m_path))
        return true;
    IniFile ini(m_path);
    if (!ini.sections().contains(Section, Qt::CaseInsensitive))
        return true;
    return ini.removeSection(Section);
}

bool CookieJar::clear()
{
    return !QFileInfo::exists(m_path) || QFile::remove(m_path);
}

int CookieJar::Get_Cookie_Days_Left(const QString &CookieText) const
{
    const int at = CookieText.indexOf(QLatin1String("Expires="), 0, Qt::CaseInsensitive);
    if (at < 0)
        return 0;
    // Skips the 8 characters of "Expires=" and keeps the text up to the next ';'.
    QString v = CookieText.mid(at + 8);
    const int semi = v.indexOf(QLatin1Char(';'));
    if (semi >= 0)
        v.truncate(semi);
    const int comma = v.indexOf(QLatin1Char(','));
    if (comma >= 0)
        v = v.mid(comma + 1); // skip the weekday, short or long
    // Expects a day, a three-letter month and a year, separated by '-' or a space. The lookahead
    // rejects a year with more than four digits.
    static const QRegularExpression datePart(QStringLiteral("^(\\d{1,2})[- ]([A-Za-z]{3})[- ](\\d{4}|\\d{2})(?!\\d)"));
    const QRegularExpressionMatch m = datePart.match(v.trimmed());
    if (!m.hasMatch())
        return 0;
    int year = m.captured(3).toInt();
    if (m.captured(3).size() == 2)
        year += year < 70 ? 2000 : 1900;
    const QDate date(year, monthNumber(m.captured(2)), m.captured(1).toInt());
    if (!date.isValid())
        return 0;
    // Uses the injected clock when one was given, so that the day count can be set from outside,
    // and the system date otherwise.
    const QDate today = m_clock ? m_clock->now().date() : QDate::currentDate();
    return int(today.daysTo(date));
}
