/*
 * Answers small system questions for the rest of the program: the operating system's name from Qt,
 * a version for the program's own executables, a wildcard text search and a quoted-string INI
 * read. The functions share no state. Get_File_Version needs a running QCoreApplication to know
 * its own path.
 */
#include "common/SystemInfo.h"

#include "common/IniFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>

QString Get_OS_Version()
{
    return QSysInfo::prettyProductName();
}

QString OSName()
{
    return Get_OS_Version();
}

QString Get_File_Version(const QString &Path)
{
    // Without an application object there is no own path to compare against, so no file gets a
    // version.
    if (!QCoreApplication::instance())
        return {};
    // Our programs are built together and carry one version: the running program and its companions
    // installed beside it.
    static const QStringList companions{QStringLiteral("quillon-updater"), QStringLiteral("quillon-browserhost")};
    const QFileInfo file(Path);
    const QFileInfo self(QCoreApplication::applicationFilePath());
    if (!file.exists())
        return {};
    const bool own = file.canonicalFilePath() == self.canonicalFilePath()
                     || (file.canonicalPath() == self.canonicalPath() && companions.contains(file.fileName())
                         && file.isExecutable());
    return own ? QStringLiteral(QUILLON_VERSION) : QString();
}

int Find_Pattern(int &Start, const QString &Text, const QString &Pattern)
{
    if (Start < 1)
        Start = 1;
    for (;;) {
        bool match = true;
        // Each pattern character is tried at text index Start - 1 + i. A '*' is skipped before the
        // bounds check, so Pattern "ab*" matches Text "ab" at 1.
        for (qsizetype i = 0; i < Pattern.size() && match; ++i) {
            const QChar p = Pattern[i];
            const qsizetype at = Start - 1 + i;
            if (p == QLatin1Char('*'))
                continue;
            if (at >= Text.size()) {
                match = false;
            } else if (p == QLatin1Char('#')) {
                match = Text[at] >= QLatin1Char('0') && Text[at] <= QLatin1Char('9');
            } else {
                match = Text[at] == p;
            }
        }
        if (match)
            return Start;
        // Example: Text "ab12" with Pattern "#" fails at 1 and 2, then returns 3 with Start left
        // at 3.
        ++Start;
        if (Start > Text.size())
            return 0;
    }
}

QString Read_Ini_String(const QString &Section, const QString &Key, const QString &FilePath)
{
    if (!QFileInfo(FilePath).isFile())
        return {};
    const IniFile ini(FilePath);
    QString value = ini.value(Section, Key);
    // Only a pair of the same quote is stripped: 'abc' gives abc, while "abc' stays as read.
    if (value.size() >= 2) {
        const QChar q = value.front();
        if ((q == QLatin1Char('"') || q == QLatin1Char('\'')) && value.back() == q)
            value = value.mid(1, value.size() - 2);
    }
    return value;
}
