#include "common/IniFile.h"
#include "common/Win1252.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestIniFile : public QObject
{
    Q_OBJECT
private slots:
    void profileRules();
    void win1252AllBytes();
};

void TestIniFile::profileRules()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Options]\r\nSound=True\r\nsound=False\r\n\r\n[Users]\r\nbob = secret \r\n");
    f.close();

    IniFile ini(path);
    QCOMPARE(ini.value(QStringLiteral("OPTIONS"), QStringLiteral("SOUND")), QStringLiteral("True"));
    QCOMPARE(ini.value(QStringLiteral("users"), QStringLiteral("BOB")), QStringLiteral("secret"));
    QCOMPARE(ini.value(QStringLiteral("Users"), QStringLiteral("nobody"), QStringLiteral("d")), QStringLiteral("d"));
    QVERIFY(ini.boolValue(QStringLiteral("Options"), QStringLiteral("Sound"), false));

    // A new key goes after the last key of its section, before the blank line.
    QVERIFY(ini.setValue(QStringLiteral("options"), QStringLiteral("ClockSet"), QStringLiteral("1")));
    QVERIFY(ini.setValue(QStringLiteral("Options"), QStringLiteral("SOUND"), QStringLiteral("False")));
    QVERIFY(ini.setValue(QStringLiteral("New"), QStringLiteral("a"), QStringLiteral("x=y")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("[Options]\r\nSound=False\r\nsound=False\r\nClockSet=1\r\n\r\n"
                                     "[Users]\r\nbob = secret \r\n[New]\r\na=x=y\r\n"));
    f.close();
    QCOMPARE(ini.keys(QStringLiteral("OPTIONS")), (QStringList{QStringLiteral("Sound"), QStringLiteral("ClockSet")}));

    QVERIFY(ini.removeSection(QStringLiteral("users")));
    QVERIFY(ini.removeKey(QStringLiteral("Options"), QStringLiteral("clockset")));
    IniFile again(path);
    QCOMPARE(again.sections(), (QStringList{QStringLiteral("Options"), QStringLiteral("New")}));
    QCOMPARE(again.value(QStringLiteral("new"), QStringLiteral("A")), QStringLiteral("x=y"));
    QVERIFY(!again.contains(QStringLiteral("Options"), QStringLiteral("ClockSet")));
}

void TestIniFile::win1252AllBytes()
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    QCOMPARE(Win1252::fromUnicode(Win1252::toUnicode(all)), all);
    QCOMPARE(Win1252::toUnicode(QByteArray("\x80\x9f\xe9")), QString::fromUtf8("€Ÿé"));
    QCOMPARE(Win1252::fromUnicode(QString::fromUtf8("€ Ж")), QByteArray("\x80 ?"));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
