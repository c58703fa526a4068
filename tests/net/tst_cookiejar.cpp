/*
 * Tests the cookie jar, which keeps each member's cookies in a text file with a Persistent and a
 * Session section per member and CRLF line ends. Save_Cookies takes the Set-Cookie lines out of an
 * answer's raw head and stores or removes entries. Get_Cookie_Header and cookieValue read the file
 * back for a member's next request, and Clear_Cookie_Section and clear() empty it. Expiry is
 * judged against the ManualClock fixed in the test class, so day counts never drift with the real
 * date. Each test works in its own temporary folder and reads the file directly to check its exact
 * bytes and permissions.
 */
#include "common/Clock.h"
#include "net/CookieJar.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

namespace {
// Gives an empty array both for a missing file and for an empty one, so a comparison against an
// empty jar does not need to tell the two apart.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds a minimal response head with one Set-Cookie line per entry, closed by the blank line.
// Entries go in verbatim, so a test can put leading blanks or control characters into them. For
// example, {"a=1"} gives "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nSet-Cookie: a=1\r\n\r\n".
QString answer(const QStringList &setCookies)
{
    QString out = QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n");
    for (const QString &c : setCookies)
        out += QStringLiteral("Set-Cookie: ") + c + QStringLiteral("\r\n");
    return out + QStringLiteral("\r\n");
}
} // namespace

class TestCookieJar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void daysLeft_data();
    void daysLeft();
    void fileLayout();
    void headerOrderAndRepeats();
    void foreignLinesAndNames();
    void controlCharactersRefused_data();
    void controlCharactersRefused();
    void clearing();
    void privateFiles();
    void brokenFiles_data();
    void brokenFiles();

private:
    // 15 June 2024, noon UTC; the tests run in UTC.
    ManualClock m_clock{QDateTime(QDate(2024, 6, 15), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch()};
};

// Puts the process in UTC, as the clock's comment requires. tzset is needed because the C library
// takes up a changed TZ only when it is called.
void TestCookieJar::initTestCase()
{
    qputenv("TZ", "UTC");
    tzset();
}

// Days are counted between calendar dates, the clock's 15 June against the expiry's date, not in
// 24-hour spans. So 23:59:59 the same day gives 0, midnight of the next day (12 hours on) gives 1,
// and the day before gives -1. A missing, unreadable or impossible date gives 0, the same as
// today. A two-digit year such as "24" is read as 2024.
void TestCookieJar::daysLeft_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("days");
    QTest::newRow("far future") << "n=v; Expires=Sun, 17-Jan-2038 19:14:07 GMT; path=/" << int(QDate(2024, 6, 15).daysTo(QDate(2038, 1, 17)));
    QTest::newRow("blanks in the date") << "n=v; expires=Sun, 16 Jun 2024 00:00:00 GMT" << 1;
    QTest::newRow("today") << "n=v; EXPIRES=Sat, 15-Jun-2024 23:59:59 GMT" << 0;
    QTest::newRow("yesterday") << "n=v; Expires=Fri, 14-Jun-2024 23:59:59 GMT" << -1;
    QTest::newRow("long ago") << "n=v; Expires=Sat, 01-Jan-2000 00:00:00 GMT" << int(QDate(2024, 6, 15).daysTo(QDate(2000, 1, 1)));
    QTest::newRow("long weekday, two-digit year") << "n=v; Expires=Sunday, 16-Jun-24 10:00:00 GMT" << 1;
    QTest::newRow("no expiry") << "n=v; path=/" << 0;
    QTest::newRow("unreadable date") << "n=v; Expires=someday" << 0;
    QTest::newRow("impossible date") << "n=v; Expires=Mon, 31-Feb-2030 00:00:00 GMT" << 0;
}

// The jar's path does not exist, and the result depends only on the text and the clock.
void TestCookieJar::daysLeft()
{
    QFETCH(QString, text);
    QFETCH(int, days);
    const CookieJar jar(QStringLiteral("/nonexistent/ql2upsc.dat"), &m_clock);
    QCOMPARE(jar.Get_Cookie_Days_Left(text), days);
}

// Two members are saved, then the first again under its ID in capitals, and then expiries are
// checked against the stored file byte for byte.
void TestCookieJar::fileLayout()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ql2upsc.dat"));
    CookieJar jar(path, &m_clock);
    // Only the cookie with an Expires date goes to Persistent. Leading blanks before a name are
    // dropped, as the later "SESS=new" shows by replacing "sess".
    jar.Save_Cookies(answer({QStringLiteral("nonsession=P1; Expires=Sun, 17-Jan-2038 19:14:07 GMT; path=/"),
                             QStringLiteral("  sess=a=b; path=/"), QStringLiteral("Lang=en")}),
                     QStringLiteral("bob"));
    jar.Save_Cookies(answer({QStringLiteral("x=1")}), QStringLiteral("amy"));
    // Names and sections are matched without regard to letter case; a known entry is replaced in place.
    jar.Save_Cookies(answer({QStringLiteral("SESS=new"), QStringLiteral("NONSESSION=P2; expires=Sun, 17-Jan-2038 19:14:07 GMT")}),
                     QStringLiteral("BOB"));
    // Replaced entries keep their first spelling ("sess", not "SESS") and their place in the
    // section. The section headings keep the ID as first saved. The second member's section stays
    // after both of the first member's sections.
    QCOMPARE(readAll(path), QByteArray("[bob Persistent]\r\nnonsession=P2\r\n"
                                       "[bob Session]\r\nsess=new\r\nLang=en\r\n"
                                       "[amy Session]\r\nx=1\r\n"));

    // An expired cookie leaves the jar, from either section; an expired "sru" changes nothing.
    jar.Save_Cookies(answer({QStringLiteral("sru=S1; Expires=Sun, 17-Jan-2038 19:14:07 GMT")}), QStringLiteral("bob"));
    // The expired "lang" leaves Session although it was stored as "Lang", and the expired
    // "nonsession" leaves Persistent. The expired "sru" leaves alone the "sru=S1" saved by the
    // call before.
    jar.Save_Cookies(answer({QStringLiteral("sru=gone; Expires=Sat, 01-Jan-2000 00:00:00 GMT"),
                             QStringLiteral("lang=; Expires=Sat, 01-Jan-2000 00:00:00 GMT"),
                             QStringLiteral("nonsession=; Expires=Sat, 01-Jan-2000 00:00:00 GMT")}),
                     QStringLiteral("bob"));
    QCOMPARE(readAll(path), QByteArray("[bob Persistent]\r\nsru=S1\r\n"
                                       "[bob Session]\r\nsess=new\r\n"
                                       "[amy Session]\r\nx=1\r\n"));
}

// An empty jar or an unknown member gives an empty string rather than an empty Cookie line. Of two
// lines of one name in one answer, the later is kept once, so "dup=2" goes out once.
void TestCookieJar::headerOrderAndRepeats()
{
    QTemporaryDir dir;
    CookieJar jar(dir.filePath(QStringLiteral("ql2upsc.dat")), &m_clock);
    QCOMPARE(jar.Get_Cookie_Header(QStringLiteral("bob")), QString());
    jar.Save_Cookies(answer({QStringLiteral("s=1"), QStringLiteral("a=S")}), QStringLiteral("bob"));
    jar.Save_Cookies(answer({QStringLiteral("a=P; Expires=Sun, 17-Jan-2038 19:14:07 GMT"), QStringLiteral("dup=1"),
                             QStringLiteral("dup=2")}),
                     QStringLiteral("bob"));
    // Persistent first; a name held in both sections goes twice.
    QCOMPARE(jar.Get_Cookie_Header(QStringLiteral("bob")), QStringLiteral("Cookie: a=P; s=1; a=S; dup=2\r\n"));
    QCOMPARE(jar.Get_Cookie_Header(QStringLiteral("amy")), QString());
}

// Only lines that begin with "Set-Cookie:", in any letter case, count; the X- header and the
// Location text are ignored. A name in brackets, which would begin a line like a section heading,
// is refused. So are an empty name and a piece with no "=". Only "ok=1" is stored.
void TestCookieJar::foreignLinesAndNames()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ql2upsc.dat"));
    CookieJar jar(path, &m_clock);
    const QString headers = QStringLiteral("HTTP/1.1 200 OK\r\nX-Set-Cookie: fake=1\r\nLocation: /a?Set-Cookie:b=2\r\n"
                                           "Set-Cookie: [evil]=1\r\nSet-Cookie: ;c=1\r\nSet-Cookie: =novalue\r\n"
                                           "Set-Cookie: flag; path=/\r\nset-cookie: ok=1\r\n\r\n");
    // A member ID of "" keeps nothing.
    jar.Save_Cookies(headers, QString());
    // An empty member ID stores nothing and does not even create the file.
    QVERIFY(!QFile::exists(path));
    jar.Save_Cookies(headers, QStringLiteral("bob"));
    QCOMPARE(readAll(path), QByteArray("[bob Session]\r\nok=1\r\n"));
}

// A cookie whose name or value holds a control character is not kept, so it never goes back in a
// Cookie header; the answer's other cookies are kept.
void TestCookieJar::controlCharactersRefused_data()
{
    // The rows cover CR, another control character, tab, DEL and NUL, in a value or a name, and
    // for both a session cookie and a persistent one.
    QTest::addColumn<QString>("cookie");
    QTest::newRow("bare CR in the value") << "sid=1\rInjected: x";
    QTest::newRow("bare CR, persistent") << "sid=1\rInjected: x; Expires=Sun, 17-Jan-2038 19:14:07 GMT";
    QTest::newRow("control character") << "sid=a\x01" "b";
    QTest::newRow("tab") << "sid=a\tb";
    QTest::newRow("delete") << "sid=a\x7f";
    QTest::newRow("NUL") << QStringLiteral("sid=a") + QChar(0) + QStringLiteral("b");
    QTest::newRow("in the name") << "s\rid=1";
}

// "sid=old" is stored first to show that a refused cookie neither replaces nor removes a stored
// cookie of its name. The good cookie of the same answer is still appended after it.
void TestCookieJar::controlCharactersRefused()
{
    QFETCH(QString, cookie);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ql2upsc.dat"));
    CookieJar jar(path, &m_clock);
    jar.Save_Cookies(answer({QStringLiteral("sid=old")}), QStringLiteral("bob"));
    jar.Save_Cookies(answer({cookie, QStringLiteral("ok=1")}), QStringLiteral("bob"));
    QCOMPARE(jar.Get_Cookie_Header(QStringLiteral("bob")), QStringLiteral("Cookie: sid=old; ok=1\r\n"));
    QCOMPARE(readAll(path), QByteArray("[bob Session]\r\nsid=old\r\nok=1\r\n"));
}

// Clearing a section when there is no file succeeds and creates no file. Section names match in
// any letter case. Clearing one member's Session leaves that member's Persistent and other
// members' sections as they were. clear() deletes the file, and the next read finds nothing.
void TestCookieJar::clearing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ql2upsc.dat"));
    CookieJar jar(path, &m_clock);
    QVERIFY(jar.Clear_Cookie_Section(QStringLiteral("bob Session"))); // no file yet
    QVERIFY(!QFile::exists(path));
    jar.Save_Cookies(answer({QStringLiteral("s=1"), QStringLiteral("p=1; Expires=Sun, 17-Jan-2038 19:14:07 GMT")}),
                     QStringLiteral("bob"));
    jar.Save_Cookies(answer({QStringLiteral("s=2")}), QStringLiteral("amy"));
    QVERIFY(jar.Clear_Cookie_Section(QStringLiteral("BOB session")));
    QCOMPARE(jar.Get_Cookie_Header(QStringLiteral("bob")), QStringLiteral("Cookie: p=1\r\n"));
    QCOMPARE(jar.Get_Cookie_Header(QStringLiteral("amy")), QStringLiteral("Cookie: s=2\r\n"));
    // The file can change under the jar (the debug menu deletes it): every read sees the file as it is.
    QVERIFY(jar.clear());
    QVERIFY(!QFile::exists(path));
    QCOMPARE(jar.Get_Cookie_Header(QStringLiteral("amy")), QString());
}

// The first save creates the missing folders. The file gets owner read and write only, and its
// folder gets owner read, write and execute. The User flags describe access for the current user
// rather than the file's mode, so they are masked off and only owner, group and other bits are
// compared.
void TestCookieJar::privateFiles()
{
    QTemporaryDir dir;
    const QString system = dir.filePath(QStringLiteral("state/quillon"));
    const QString path = system + QStringLiteral("/ql2upsc.dat");
    CookieJar jar(path, &m_clock);
    jar.Save_Cookies(answer({QStringLiteral("s=1")}), QStringLiteral("bob"));
    QVERIFY(QFile::exists(path));
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser), owner);
    QCOMPARE(QFile::permissions(system) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             owner | QFileDevice::ExeOwner);
    // A second save, which rewrites the existing file, keeps its owner-only mode.
    jar.Save_Cookies(answer({QStringLiteral("s=2")}), QStringLiteral("bob"));
    QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser), owner);

    // A jar that cannot be written keeps nothing and fails no one.
    CookieJar stuck(dir.filePath(QStringLiteral("ql2upsc.dat/inside/ql2upsc.dat")), &m_clock);
    // A plain file where the jar's first folder would go makes that folder impossible to create.
    // The save then fails without complaint, and a read gives an empty header.
    QFile blocker(dir.filePath(QStringLiteral("ql2upsc.dat")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    stuck.Save_Cookies(answer({QStringLiteral("s=1")}), QStringLiteral("bob"));
    QCOMPARE(stuck.Get_Cookie_Header(QStringLiteral("bob")), QString());
}

// For a member found in two sections or twice in one section, the first one read wins, unlike
// Save_Cookies, where the later of one answer wins. Control characters already in a file are sent
// back as they are, although saving would refuse them.
void TestCookieJar::brokenFiles_data()
{
    QTest::addColumn<QString>("file"); // in tests/data/cookiejar
    QTest::addColumn<QString>("cookies"); // what goes with bob's requests

    QTest::newRow("malformed lines skipped") << "malformed-lines.dat" << "sid=1; lang=en";
    QTest::newRow("duplicate sections: first wins") << "duplicate-sections.dat" << "p=1; sid=1";
    QTest::newRow("duplicate cookies: first wins") << "duplicate-cookies.dat" << "sid=1";
    QTest::newRow("lines before any section belong to no one") << "lines-before-section.dat" << "sid=1";
    // Control characters inside a value go out as they are.
    QTest::newRow("control characters") << "control-characters.dat" << "sid=a\x01" "b\tc";
    QTest::newRow("bare CR") << "bare-cr.dat" << "sid=1\rInjected: x";
    QTest::newRow("not a jar") << "not-a-jar.dat" << "";
}

// The copy is given the owner-only mode that the jar writes. After a save the new cookie stands
// after whatever could be read; for the file that is no jar, it stands alone.
void TestCookieJar::brokenFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, cookies);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ql2upsc.dat"));
    QVERIFY(QFile::copy(QStringLiteral(QUILLON_TEST_DATA "/cookiejar/") + file, path));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    CookieJar jar(path, &m_clock);
    QCOMPARE(jar.cookieValue(QStringLiteral("bob")), cookies);

    // A new cookie is stored beside what could be read.
    jar.Save_Cookies(answer({QStringLiteral("new=1")}), QStringLiteral("bob"));
    QCOMPARE(jar.cookieValue(QStringLiteral("bob")),
             cookies.isEmpty() ? QStringLiteral("new=1") : cookies + QStringLiteral("; new=1"));
}

QTEST_GUILESS_MAIN(TestCookieJar)
#include "tst_cookiejar.moc"
