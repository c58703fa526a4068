#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QSize>
#include <QString>

struct AppState;
class DialBackend;

// The two support texts of the Help menu: the system information shown in the log box, and the
// problem report the user mails to the maker (also put on the clipboard by a failing sign-in test).
// The figures come from the running system (/proc, the mounted volumes, the settings); a figure that
// can't be read is left empty or 0, and the text is always complete. Passwords and user names of the
// dial-up entries never appear, only whether they are saved.
namespace SupportReports {

// The PC's figures the reports show; filled from the system by measure(), set by tests.
struct Facts
{
    QString osName;
    QString browserVersion;
    QSize screen;
    int memoryLoad = 0; // percent in use
    qint64 physicalBytes = 0;
    qint64 availableBytes = 0;
    struct Volume
    {
        QString root;
        enum Kind { Fixed, CdRom } kind = Fixed;
        qint64 totalBytes = 0;
        qint64 freeBytes = 0;
    };
    QList<Volume> volumes;
    QString cpuType;
    int cpuMHz = 0;
    struct DialEntry
    {
        QString name;
        bool credentialsSaved = false;
    };
    QList<DialEntry> dialEntries;
};

// The figures of this PC; the screen comes from the caller (a window knows it), the dial-up entries
// from the dial backend when there is one (asked with the main loop running).
QCoro::Task<Facts> measure(QSize screen, const DialBackend *dial);

// The browser the program's own pages run on (the toolkit's version).
QString browserVersion();

// A byte count as "###,###,###,##0" with the user's thousands separator.
QString grouped(qint64 value, const QString &thousandsSep);

// The system information report.
QString SystemInfo(const AppState &state, const Facts &facts);

// The problem report. signInTest: the failing sign-in's form, without the description and log
// sections. online and connectionName: the connection as the connection check found it.
QString ProblemReport(const AppState &state, const Facts &facts, const QString &contactEmail, bool signInTest,
                      bool online, const QString &connectionName);

} // namespace SupportReports
