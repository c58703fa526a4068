#pragma once
#include <QList>
#include <QPair>
#include <QString>

class Clock;

// The program's own cookie jar "ql2upsc.dat": an INI file with two sections per member,
// "<member> Persistent" (cookies that came with an expiry date) and "<member> Session", one
// "name=value" line per cookie. Cookies belong to a member: all of a member's cookies go with every
// request of that member to the site's hosts.
//
// The file is read again for every operation (the sign-in and the debug menu change it too), is
// created on the first cookie stored, private to the user (0600, in a 0700 folder), and a jar that
// cannot be written leaves the exchange working without stored cookies.
class CookieJar
{
public:
    explicit CookieJar(QString path, const Clock *clock = nullptr);

    const QString &path() const { return m_path; }

    static QString persistentSection(const QString &UserID);
    static QString sessionSection(const QString &UserID);

    // Stores every cookie that the Set-Cookie lines of Headers (raw answer headers, CR LF lines) set,
    // into the member's sections. An expired cookie is removed from the member's jar, except "sru",
    // whose stored value an expired copy leaves alone. A member ID of "" keeps no cookies.
    void Save_Cookies(const QString &Headers, const QString &UserID);

    // "Cookie: " + the member's cookies ("a=1; b=2", Persistent first) + CR LF, or "" when none.
    QString Get_Cookie_Header(const QString &UserID) const;
    // The same without "Cookie: " and CR LF.
    QString cookieValue(const QString &UserID) const;

    // Removes the section of exactly that name (letter case ignored, as for every section name).
    bool Clear_Cookie_Section(const QString &Section);
    // Deletes the whole jar file.
    bool clear();

    // Whole days from today to the date after "Expires=" in a Set-Cookie text; negative once it has
    // passed, 0 when there is no "Expires=" or its date cannot be read.
    int Get_Cookie_Days_Left(const QString &CookieText) const;

    // The entries of a section in file order (for the debug view and tests).
    QList<QPair<QString, QString>> entries(const QString &section) const;

private:
    bool prepareFile() const;

    QString m_path;
    const Clock *m_clock;
};
