/*
 * Exercises IniFile, the settings store, and the Win1252 code page it reads files through.
 * Sections and keys match without regard to case, the first of any duplicates wins, and a write
 * keeps every line it did not change, odd ones included. Each write or removal first takes in the
 * file as it now stands on disk, unless autosave is off. damage() gives text for a file with stray
 * bytes or unreadable lines and is empty otherwise. intValue turns stored text into a rounded
 * whole number or the default.
 */
#include "common/IniFile.h"
#include "common/Win1252.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestIniFile : public QObject
{
    Q_OBJECT
private slots:
    void profileRules();
    void win1252AllBytes();
    void brokenFiles_data();
    void brokenFiles();
    void damage_data();
    void damage();
    void intValue_data();
    void intValue();
    void handEditSurvivesTheNextWrite();
};

void TestIniFile::profileRules()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file has two keys differing only in case, a blank line ending a section, and a key and
    // value padded with spaces.
    f.write("[Options]\r\nSound=True\r\nsound=False\r\n\r\n[Users]\r\nbob = secret \r\n");
    f.close();

    IniFile ini(path);
    // Lookup ignores case, and of Sound and sound the first line wins.
    QCOMPARE(ini.value(QStringLiteral("OPTIONS"), QStringLiteral("SOUND")), QStringLiteral("True"));
    // Spaces around the key and the value are trimmed on reading.
    QCOMPARE(ini.value(QStringLiteral("users"), QStringLiteral("BOB")), QStringLiteral("secret"));
    // The third argument is returned when the key is absent.
    QCOMPARE(ini.value(QStringLiteral("Users"), QStringLiteral("nobody"), QStringLiteral("d")), QStringLiteral("d"));
    QVERIFY(ini.boolValue(QStringLiteral("Options"), QStringLiteral("Sound"), false));

    // A new key goes after the last key of its section, before the blank line.
    QVERIFY(ini.setValue(QStringLiteral("options"), QStringLiteral("ClockSet"), QStringLiteral("1")));
    // Changes the first matching line and keeps its spelling Sound; the duplicate sound line stays
    // as it was.
    QVERIFY(ini.setValue(QStringLiteral("Options"), QStringLiteral("SOUND"), QStringLiteral("False")));
    // A new section is added at the end of the file, and the value may itself hold '='.
    QVERIFY(ini.setValue(QStringLiteral("New"), QStringLiteral("a"), QStringLiteral("x=y")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file is read straight after the calls, so each setValue wrote to disk; the Users line
    // keeps its padding.
    QCOMPARE(f.readAll(), QByteArray("[Options]\r\nSound=False\r\nsound=False\r\nClockSet=1\r\n\r\n"
                                     "[Users]\r\nbob = secret \r\n[New]\r\na=x=y\r\n"));
    f.close();
    // The duplicate sound is not listed, and names keep their written spelling.
    QCOMPARE(ini.keys(QStringLiteral("OPTIONS")), (QStringList{QStringLiteral("Sound"), QStringLiteral("ClockSet")}));

    QVERIFY(ini.removeSection(QStringLiteral("users")));
    QVERIFY(ini.removeKey(QStringLiteral("Options"), QStringLiteral("clockset")));
    // A fresh store reads the disk, which proves both removals were written.
    IniFile again(path);
    QCOMPARE(again.sections(), (QStringList{QStringLiteral("Options"), QStringLiteral("New")}));
    // Only the first '=' splits the key from the value.
    QCOMPARE(again.value(QStringLiteral("new"), QStringLiteral("A")), QStringLiteral("x=y"));
    QVERIFY(!again.contains(QStringLiteral("Options"), QStringLiteral("ClockSet")));
}

void TestIniFile::win1252AllBytes()
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    // Every one of the 256 bytes maps to a character and back unchanged.
    QCOMPARE(Win1252::fromUnicode(Win1252::toUnicode(all)), all);
    QCOMPARE(Win1252::toUnicode(QByteArray("\x80\x9f\xe9")), QString::fromUtf8("€Ÿé"));
    // A character outside the code page becomes '?'.
    QCOMPARE(Win1252::fromUnicode(QString::fromUtf8("€ Ж")), QByteArray("\x80 ?"));
}

void TestIniFile::brokenFiles_data()
{
    QTest::addColumn<QString>("file"); // in tests/data/ini
    QTest::addColumn<QStringList>("sections");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("value");

    const QStringList options{QStringLiteral("Options")};
    // Columns: file | sections | section | key | found | value
    QTest::newRow("duplicate keys: first wins") << "duplicate-keys.ini" << options << "Options" << "SOUND" << true << "True";
    // The second copy, options, still shows in sections(), but lookups reach only the first.
    QTest::newRow("duplicate sections: first wins")
        << "duplicate-sections.ini" << QStringList{"Options", "Users", "options"} << "OPTIONS" << "Sound" << true << "True";
    QTest::newRow("duplicate sections: the second copy is unseen")
        << "duplicate-sections.ini" << QStringList{"Options", "Users", "options"} << "Options" << "ClockSet" << false << "";
    QTest::newRow("keys before any section belong to none")
        << "keys-before-section.ini" << options << "Options" << "Sound" << false << "";
    QTest::newRow("keys before any section: the section's own key")
        << "keys-before-section.ini" << options << "Options" << "ClockSet" << true << "1";
    QTest::newRow("malformed lines skipped") << "malformed-lines.ini" << options << "Options" << "Sound" << true << "True";
    QTest::newRow("a line without \"=\" is no key")
        << "malformed-lines.ini" << options << "Options" << "NoEqualsSign" << false << "";
    QTest::newRow("unclosed section header") << "unclosed-section.ini" << options << "Options" << "Sound" << true << "True";
    QTest::newRow("LF line ends") << "lf-line-ends.ini" << options << "Options" << "ClockSet" << true << "1";
    QTest::newRow("CR line ends")
        << "cr-line-ends.ini" << QStringList{"Options", "Users"} << "Options" << "LastUser" << true << "bob";
    QTest::newRow("no line end at the end") << "no-final-line-end.ini" << options << "Options" << "Sound" << true << "True";
    // The two UTF-8 bytes of é read as two code-page characters.
    QTest::newRow("UTF-8 read as Windows-1252")
        << "utf8-value.ini" << QStringList{"Users"} << "Users" << "bob" << true << QString::fromUtf8("Caf\u00c3\u00a9");
    // Garbage yields no sections and no keys.
    QTest::newRow("binary garbage") << "binary-garbage.ini" << QStringList() << "Options" << "Sound" << false << "";
}

void TestIniFile::brokenFiles()
{
    QFETCH(QString, file);
    QFETCH(QStringList, sections);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(bool, found);
    QFETCH(QString, value);
    // A copy, as a write goes back to the file.
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    QVERIFY(QFile::copy(QStringLiteral(QUILLON_TEST_DATA "/ini/") + file, path));
    // QFile::copy can carry over a read-only source's permissions, and the owner needs write
    // access for the setValue below.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    IniFile ini(path);
    QCOMPARE(ini.sections(), sections);
    QCOMPARE(ini.contains(section, key), found);
    QCOMPARE(ini.value(section, key, QStringLiteral("<none>")), found ? value : QStringLiteral("<none>"));

    // A write elsewhere keeps what was read, odd lines and all.
    QVERIFY(ini.setValue(QStringLiteral("Probe"), QStringLiteral("k"), QStringLiteral("v")));
    IniFile again(path);
    // Reloading shows the old sections plus Probe and the same lookup result, so the write lost
    // nothing that was read.
    QCOMPARE(again.sections(), sections + QStringList{QStringLiteral("Probe")});
    QCOMPARE(again.value(section, key, QStringLiteral("<none>")), found ? value : QStringLiteral("<none>"));
    QCOMPARE(again.value(QStringLiteral("Probe"), QStringLiteral("k")), QStringLiteral("v"));
}

void TestIniFile::damage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("damage"); // the start of IniFile::damage(); "" for a whole file

    // These are the two message openings the rows expect; damage() may say more after them.
    const QString stray = QStringLiteral("holds a byte no settings file holds");
    const QString odd = QStringLiteral("has a line that is neither a section, a key nor a comment");
    const auto fixture = [](const char *name) {
        QFile f(QStringLiteral(QUILLON_TEST_DATA "/ini/") + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Comments, blank lines, an indented header with a trailing space and a tab after a value all
    // count as normal.
    const QByteArray whole("; written by hand\r\n[Options]\r\nSound=True\r\n\r\n  [Users] \r\nbob=QLP1:abc\t\r\n");
    QTest::newRow("a whole file, comments, blanks and tabs") << whole << QString();
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("LF and CR line ends") << fixture("lf-line-ends.ini") + fixture("cr-line-ends.ini") << QString();
    QTest::newRow("no line end at the end") << fixture("no-final-line-end.ini") << QString();
    // Duplicate sections and keys are not damage.
    QTest::newRow("duplicates") << fixture("duplicate-sections.ini") << QString();
    // A file cut off mid-line leaves a line that is neither a section nor a key.
    QTest::newRow("cut inside a key name") << QByteArray("[Options]\r\nRefresh=60\r\n[Users]\r\nLastUs") << odd;
    QTest::newRow("cut inside a section header") << QByteArray("[Options]\r\nRefresh=60\r\n[Hos") << odd;
    // The size 25 keeps the zero bytes: 11 for the header line, 9 for Refresh=6, 3 zeros and 2 for
    // the CRLF.
    QTest::newRow("a zero byte in a value") << QByteArray("[Options]\r\nRefresh=6\0\0\0\r\n", 25) << stray;
    QTest::newRow("lines without \"=\"") << fixture("malformed-lines.ini") << odd;
    QTest::newRow("unclosed section header") << fixture("unclosed-section.ini") << odd;
    QTest::newRow("binary garbage") << fixture("binary-garbage.ini") << stray;
}

void TestIniFile::damage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, damage);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("QLRev12.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    IniFile ini(path);
    // An empty expectation means no damage at all; otherwise only the start of the message must
    // match.
    QVERIFY2(damage.isEmpty() ? ini.damage().isEmpty() : ini.damage().startsWith(damage), qPrintable(ini.damage()));
}

// A stored number reads as the nearest whole number; one that no whole number can hold reads as the
// key's default.
void TestIniFile::intValue_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<qint64>("expected"); // with the default 7
    QTest::newRow("whole") << "42" << qint64(42);
    QTest::newRow("negative") << "-3" << qint64(-3);
    QTest::newRow("blanks") << " 12 " << qint64(12);
    // Decimals round to the nearest whole number: 2.6 gives 3.
    QTest::newRow("decimals") << "2.6" << qint64(3);
    // The largest qint64 is read exactly.
    QTest::newRow("largest") << "9223372036854775807" << qint64(9223372036854775807LL);
    QTest::newRow("not a number") << "abc" << qint64(7);
    QTest::newRow("empty") << "" << qint64(7);
    // 1e300 is far beyond the qint64 range, so the default 7 comes back.
    QTest::newRow("huge") << "1e300" << qint64(7);
    QTest::newRow("huge negative") << "-1e300" << qint64(7);
    QTest::newRow("nan") << "nan" << qint64(7);
    QTest::newRow("inf") << "inf" << qint64(7);
    QTest::newRow("-inf") << "-inf" << qint64(7);
    // 1e19 is just above 9223372036854775807, the qint64 maximum, so it falls back to 7.
    QTest::newRow("just past 64 bits") << "1e19" << qint64(7);
}

void TestIniFile::intValue()
{
    QFETCH(QString, stored);
    QFETCH(qint64, expected);
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("t.ini")));
    // setValue stores the text as given; only intValue parses it.
    QVERIFY(ini.setValue(QStringLiteral("Options"), QStringLiteral("N"), stored));
    QCOMPARE(ini.intValue(QStringLiteral("Options"), QStringLiteral("N"), 7), expected);
}

// A hand edit of the file while the program runs survives the program's next write: the store takes
// in the file as it is on disk before it writes its key.
void TestIniFile::handEditSurvivesTheNextWrite()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("QLRev12.ini"));
    IniFile ini(path);
    // Both writes go to disk at once, so the file exists before the edit below replaces it.
    QVERIFY(ini.setValue(QStringLiteral("Options"), QStringLiteral("Sound"), QStringLiteral("True")));
    QVERIFY(ini.setValue(QStringLiteral("Options"), QStringLiteral("Refresh"), QStringLiteral("60")));

    // Meanwhile, in an editor: a new member and a changed value.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The editor's version has Sound changed to False and a new Users section.
    f.write("[Options]\r\nSound=False\r\nRefresh=60\r\n[Users]\r\nbob=1\r\n");
    f.close();

    // The store re-reads the file before writing, so only Refresh changes and the edit is kept, as
    // the next read shows.
    QVERIFY(ini.setValue(QStringLiteral("Options"), QStringLiteral("Refresh"), QStringLiteral("30")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("[Options]\r\nSound=False\r\nRefresh=30\r\n[Users]\r\nbob=1\r\n"));
    f.close();
    // The store's own view has taken in the edit as well.
    QCOMPARE(ini.value(QStringLiteral("Users"), QStringLiteral("bob")), QStringLiteral("1"));

    // Removing takes in an edit too; a file that is gone keeps what the store holds.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write("[Links]\r\nHome=x\r\n");
    f.close();
    // Removing bob also re-reads the file first, so the appended Links section is kept.
    QVERIFY(ini.removeKey(QStringLiteral("Users"), QStringLiteral("bob")));
    QCOMPARE(IniFile(path).value(QStringLiteral("Links"), QStringLiteral("Home")), QStringLiteral("x"));
    QVERIFY(QFile::remove(path));
    // setValue recreates the file from memory, so Refresh=30, set earlier, is written again.
    QVERIFY(ini.setValue(QStringLiteral("Options"), QStringLiteral("Sound"), QStringLiteral("True")));
    QCOMPARE(IniFile(path).value(QStringLiteral("Options"), QStringLiteral("Refresh")), QStringLiteral("30"));

    // With saving held back, the changes in memory are not given up for the file's.
    IniFile batch(path);
    // With autosave off, changes stay in memory and no file contents replace them.
    batch.setAutoSave(false);
    QVERIFY(batch.setValue(QStringLiteral("Jar"), QStringLiteral("a"), QStringLiteral("1")));
    // Another store writes to the same file between batch's changes.
    QVERIFY(ini.setValue(QStringLiteral("Options"), QStringLiteral("Other"), QStringLiteral("2")));
    QVERIFY(batch.setValue(QStringLiteral("Jar"), QStringLiteral("b"), QStringLiteral("2")));
    // batch kept both of its keys rather than replacing its memory with the file that ini wrote.
    QCOMPARE(batch.keys(QStringLiteral("Jar")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
