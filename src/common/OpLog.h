#pragma once
#include <QFile>
#include <QLocale>
#include <QString>

class Clock;

// The operation log "OperationLog.txt": one line per event, "<date time> - <text>" CR LF, Windows-1252.
// Open for the whole run; a write never fails its caller, each line reaches the disk at once, and
// control characters in the text become blanks so one call is always one line; a line always starts on
// a line of its own, also after one that a full disk cut short (in this run or an earlier one). A line
// written while the file is closed for a moment (the log viewer) is appended on its own.
class OpLog
{
public:
    explicit OpLog(const Clock *clock = nullptr);
    ~OpLog();

    // Opens for appending; a file over 150000 bytes is first cut to its last 200 lines and
    // "Operation Log Purged" is logged.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    const QString &path() const { return m_path; }

    void Write_OpLog(const QString &LogText);
    // The line of something that happened at the moment `at`, written now.
    void Write_OpLog(const QString &LogText, const QDateTime &at);

    // The system's general date-and-time text (short date, blank, long time) of a local time; a thread
    // that may outlive Qt's end writes it through GeneralDateForm.
    static QString generalDateTime(const QDateTime &local);
    // The same in a locale's form.
    static QString generalDateTime(const QDateTime &local, const QLocale &locale);

private:
    const Clock *m_clock;
    QFile m_file;
    QString m_path;
    QByteArray m_owed; // the line end the file's last line still lacks
};
