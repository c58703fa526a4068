/*
 * Builds the two support texts, with CRLF line ends, from a Facts snapshot, the settings and
 * AppState. measure fills Facts from /proc/meminfo, /proc/cpuinfo, the mounted volumes and, when
 * given, the dial backend's entries, which it awaits; an unreadable source leaves its figures 0 or
 * empty. SystemInfo and ProblemReport then only format those facts and settings, ProblemReport
 * also reading the system locale and two file versions. grouped inserts the user's thousands
 * separator into the byte and KB figures.
 */
#include "shell/SupportReports.h"

#include "common/AppState.h"
#include "common/CrLf.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "common/SettingKeys.h"
#include "common/SystemInfo.h"
#include "common/Version.h"
#include "dialup/DialBackend.h"
#include "engine/AutoDial.h"
#include "shell/MenuExt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStorageInfo>

namespace {

// Closes each section: a line of 45 underscores followed by a blank line.
const QString Rule = QString(45, QLatin1Char('_')) + CrLf + CrLf;

// "Key:   value kB" lines of /proc/meminfo, in bytes.
qint64 memInfoBytes(const QString &text, const QString &key)
{
    // The key is not escaped, so only plain keys such as MemTotal fit; MultilineOption lets ^
    // match each line start. Example: "MemTotal:  16318412 kB" gives 16318412 * 1024 =
    // 16710053888; a missing key gives 0.
    const QRegularExpression re(QLatin1Char('^') + key + QStringLiteral(":\\s*(\\d+)\\s*kB"),
                                QRegularExpression::MultilineOption);
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(1).toLongLong() * 1024 : 0;
}

QString cpuInfoValue(const QString &text, const QString &key)
{
    // Escaped because keys such as "model name" contain spaces; only the first match counts, so on
    // several processors the first one's line is used, and the rest of that line is trimmed.
    const QRegularExpression re(QLatin1Char('^') + QRegularExpression::escape(key) + QStringLiteral("\\s*:\\s*(.*)$"),
                                QRegularExpression::MultilineOption);
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

QString readText(const QString &path)
{
    QFile f(path);
    // An unreadable file gives an empty text, on which the lookups find nothing and return 0 or
    // empty.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString savedMark(bool saved)
{
    return saved ? QStringLiteral("Saved") : QStringLiteral("Missing");
}

} // namespace

namespace SupportReports {

QString browserVersion()
{
    return QStringLiteral("Qt ") + QString::fromLatin1(qVersion());
}

QCoro::Task<Facts> measure(QSize screen, const DialBackend *dial)
{
    Facts f;
    f.osName = Get_OS_Version();
    f.browserVersion = browserVersion();
    f.screen = screen;

    const QString mem = readText(QStringLiteral("/proc/meminfo"));
    f.physicalBytes = memInfoBytes(mem, QStringLiteral("MemTotal"));
    f.availableBytes = memInfoBytes(mem, QStringLiteral("MemAvailable"));
    // Skipped when meminfo gave no total, leaving the load 0 instead of dividing by zero. Example:
    // 16,000,000 total and 4,000,000 available give 12,000,000 * 100 / 16,000,000 = 75.
    if (f.physicalBytes > 0)
        f.memoryLoad = int((f.physicalBytes - f.availableBytes) * 100 / f.physicalBytes);

    // Volumes on real devices; the system's own pseudo file systems are no drives.
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes()) {
        // Pseudo file systems such as tmpfs or proc name no /dev/ device and are left out, as are
        // volumes not valid or not ready.
        if (!v.isValid() || !v.isReady() || !v.device().startsWith("/dev/"))
            continue;
        Facts::Volume volume;
        volume.root = v.rootPath();
        const QByteArray type = v.fileSystemType();
        // A CD-ROM volume is reported by its root alone; its sizes are measured but never printed.
        volume.kind = (type == "iso9660" || type == "udf") ? Facts::Volume::CdRom : Facts::Volume::Fixed;
        volume.totalBytes = v.bytesTotal();
        volume.freeBytes = v.bytesFree();
        f.volumes.append(volume);
    }

    const QString cpu = readText(QStringLiteral("/proc/cpuinfo"));
    f.cpuType = cpuInfoValue(cpu, QStringLiteral("model name"));
    // "cpu MHz : 2394.454" rounds to 2394; a missing line converts to 0.
    f.cpuMHz = qRound(cpuInfoValue(cpu, QStringLiteral("cpu MHz")).toDouble());

    if (dial) {
        // measure suspends here until the backend answers; only each entry's name and whether it
        // has credentials are kept, never the credentials themselves.
        const QVector<DialBackend::Entry> entries = co_await dial->entries();
        for (const DialBackend::Entry &e : entries)
            f.dialEntries.append({e.name, e.hasCredentials});
    }
    co_return f;
}

QString grouped(qint64 value, const QString &thousandsSep)
{
    // Separators go in from the right every three digits. Example: 1234567 with ",": size 7,
    // insert at 4 gives "1234,567", at 1 gives "1,234,567", then i is -2 and the loop stops; three
    // digits or fewer stay as they are, and a negative value gets its sign after grouping.
    QString digits = QString::number(qAbs(value));
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, thousandsSep);
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

QString SystemInfo(const AppState &state, const Facts &facts)
{
    const IniFile &s = state.settings;
    const QString &sep = state.ThousandsSep;
    QString r = QStringLiteral("****** COMPUTER SYSTEM INFORMATION ******") + CrLf + CrLf;
    r += QStringLiteral("<OPERATING SYSTEM>") + CrLf + CrLf;
    r += QStringLiteral("Operating System: ") + facts.osName + CrLf + Rule;
    r += QStringLiteral("<BROWSER VERSION>") + CrLf + CrLf + facts.browserVersion + CrLf + Rule;
    r += QStringLiteral("<SCREEN RESOLUTION>") + CrLf + CrLf + QString::number(facts.screen.width()) + QStringLiteral(" X")
         + QString::number(facts.screen.height()) + CrLf + Rule;
    r += QStringLiteral("<SYSTEM MEMORY>") + CrLf + CrLf;
    r += QStringLiteral("Memory In Use: ") + QString::number(facts.memoryLoad) + QLatin1Char('%') + CrLf;
    r += QStringLiteral("Physical: ") + grouped(facts.physicalBytes, sep) + QStringLiteral(" Bytes") + CrLf;
    r += QStringLiteral("Available: ") + grouped(facts.availableBytes, sep) + QStringLiteral(" Bytes") + CrLf + Rule;
    r += QStringLiteral("<DRIVES>") + CrLf + CrLf;
    for (const Facts::Volume &v : facts.volumes) {
        switch (v.kind) {
        case Facts::Volume::CdRom:
            r += v.root + QStringLiteral(" CD-ROM") + CrLf;
            break;
        case Facts::Volume::Fixed:
            r += v.root + QStringLiteral(" Drive Fixed   -    ");
            // Sizes are divided by 1000 and printed as KB, so 500,107,862,016 bytes print as
            // 500,107,862 KB; Used is total minus free, taken before dividing.
            r += QStringLiteral("Total: ") + grouped(v.totalBytes / 1000, sep) + QStringLiteral(" KB") + CrLf;
            r += QStringLiteral("\t\tFree: ") + grouped(v.freeBytes / 1000, sep) + QStringLiteral(" KB") + CrLf;
            r += QStringLiteral("\t\tUsed: ") + grouped((v.totalBytes - v.freeBytes) / 1000, sep) + QStringLiteral(" KB")
                 + CrLf;
            break;
        }
    }
    r += Rule;

    r += QStringLiteral("****** ") + Product::Name.toUpper() + QStringLiteral(" INFORMATION ******") + CrLf + CrLf;
    r += QStringLiteral("Version: ") + Product::Version + CrLf;
    r += QStringLiteral("Installed: ") + Keys::Options::Installed.get(s) + CrLf;
    r += QStringLiteral("Time Zone: ") + state.TimeZoneName + CrLf;
    r += QStringLiteral("Current User: ") + Keys::Options::LastUser.get(s) + CrLf;
    r += QStringLiteral("Connection Type: ");
    // The stored number picks the label; 1 also names the selected dial-up connection, or "None
    // Selected" when the setting is empty.
    switch (Keys::Options::AutoDialType.get(s)) {
    case 0:
        r += QStringLiteral("Internet Explorer") + CrLf;
        break;
    case 1: {
        const QString name = Keys::DUN::ConName.get(s);
        r += QStringLiteral("Dial-Up, Selected: ") + (name.isEmpty() ? QStringLiteral("None Selected") : name) + CrLf;
        break;
    }
    case 2:
        r += QStringLiteral("DSL or Cable") + CrLf;
        break;
    case 3:
        r += QStringLiteral("Macro") + CrLf;
        break;
    default:
        break;
    }
    r += QStringLiteral("Available Dial-Up Connections:") + CrLf + CrLf;
    // Each entry prints its name and two lines from the same saved flag, since Facts keeps one
    // flag per entry.
    for (const Facts::DialEntry &e : facts.dialEntries) {
        r += e.name + CrLf;
        r += QStringLiteral("User ID:") + savedMark(e.credentialsSaved) + CrLf;
        r += QStringLiteral("Password:") + savedMark(e.credentialsSaved) + CrLf + CrLf;
    }
    r += Rule;
    return r;
}

QString ProblemReport(const AppState &state, const Facts &facts, const QString &contactEmail, bool signInTest,
                      bool online, const QString &connectionName)
{
    const IniFile &s = state.settings;
    QString r = QStringLiteral("Copy and submit to: ") + contactEmail + CrLf + CrLf;
    // The sign-in test's form leaves out the description area (six empty lines for the user to
    // fill) and the heading, as it leaves out the log lines at the end.
    if (!signInTest) {
        r += QStringLiteral("---- Description of Problem ----") + CrLf.repeated(6);
        r += QStringLiteral("---- System Information ----") + CrLf + CrLf;
    }
    r += Product::Name + QStringLiteral(" - ") + Product::Version + QStringLiteral(" - Rev:") + Product::Revision + CrLf;
    r += QStringLiteral("Installed ") + Keys::Options::Installed.get(s) + QStringLiteral(" - ")
         + Keys::Options::InstallVersion.get(s) + QStringLiteral(" - Rev:") + Keys::Options::InstallRevision.get(s) + CrLf;
    const QString history = Keys::Options::UpdateHistory.get(s);
    // UpdateHistory is a semicolon-separated list; each non-empty entry gets its own line, and an
    // empty setting adds none.
    for (const QString &entry : history.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        r += entry + CrLf;
    r += QStringLiteral("Operating System: ") + facts.osName + CrLf;
    r += QStringLiteral("Browser: ") + facts.browserVersion + CrLf;
    const QLocale locale = QLocale::system();
    // The locale name is followed directly by the thousands and decimal separators, e.g. "en_US"
    // with "," and "." gives "ID=en_US,.".
    r += QStringLiteral("Locale Info : Country=") + QLocale::territoryToString(locale.territory()) + QStringLiteral(", ID=")
         + locale.name() + state.ThousandsSep + state.DecimalSep + CrLf;
    // The browser entry's companion is the browser host, the updater the program beside this one.
    const QDir programs(QCoreApplication::applicationDirPath());
    r += QStringLiteral("Context Menu DLL: ") + Get_File_Version(MenuExt::installedHost()) + CrLf;
    // The updater is looked up beside the running executable, whichever folder that is.
    r += QStringLiteral("Program Updater: ") + Get_File_Version(programs.filePath(QStringLiteral("quillon-updater"))) + CrLf;
    r += QStringLiteral("CPU ") + facts.cpuType + QStringLiteral(" - ") + QString::number(facts.cpuMHz) + QStringLiteral(" MHZ")
         + CrLf;
    r += QStringLiteral("Connection Type: ") + connectionName + QStringLiteral(", Status ")
         + (online ? QStringLiteral("Online") : QStringLiteral("Offline")) + CrLf;
    // A TimeSync of 0 names the first time source, any other value the second; ClockSet decides On
    // or Off.
    r += (Keys::Options::TimeSync.get(s) == 0 ? QStringLiteral("NIST ") : QStringLiteral("eBay "))
         + (Keys::Options::ClockSet.get(s) ? QStringLiteral("Time Sync On, ") : QStringLiteral("Time Sync Off, "))
         + state.TimeZoneName + CrLf;
    static const QString dialTypes[4] = {QStringLiteral("IE Default, "), QStringLiteral("Selected Dial-Up, "),
                                         QStringLiteral("DSL/Cable, "), QStringLiteral("Macro, ")};
    // A type outside 0 to 3 adds no label, so the line goes straight on to the dial-defaults
    // state.
    const int dialType = int(AutoDial::type(s));
    r += QStringLiteral("Dial Type ") + (dialType >= 0 && dialType < 4 ? dialTypes[dialType] : QString())
         + (Keys::DUN::DefaultStatus.get(s) ? QStringLiteral("Dial Defaults On") : QStringLiteral("Dial Defaults Off"))
         + CrLf.repeated(3);
    if (!signInTest) {
        r += QStringLiteral("If applicable, copy and paste log entries below.") + CrLf + CrLf;
        r += QStringLiteral("---- Operation Log Information ----") + CrLf + CrLf;
    }
    return r;
}

} // namespace SupportReports
