#include "common/OpLog.h"

#include "common/Clock.h"
#include "common/FileWrite.h"
#include "common/GeneralDateForm.h"
#include "common/Win1252.h"

#include <QDateTime>
#include <QLocale>

namespace {
// What has to come before a new line so that it starts on a line of its own: nothing after a line end,
// the LF after a lone CR, else a whole line end (the last line was cut short, by a full disk or an end
// of the program in the middle of a write).
QByteArray lineEndAfter(char last)
{
    return last == '\n' ? QByteArray() : last == '\r' ? QByteArrayLiteral("\n") : QByteArrayLiteral("\r\n");
}

QByteArray lineEndOwed(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() == 0 || !f.seek(f.size() - 1))
        return {};
    char last = '\n';
    return f.getChar(&last) ? lineEndAfter(last) : QByteArray();
}
} // namespace

OpLog::OpLog(const Clock *clock)
    : m_clock(clock)
{
}

OpLog::~OpLog()
{
    close();
}

bool OpLog::open(const QString &path)
{
    close();
    m_path = path;
    bool purged = false;
    {
        QFile in(path);
        if (in.size() > 150000 && in.open(QIODevice::ReadOnly)) {
            QList<QByteArray> lines = in.readAll().split('\n');
            in.close();
            if (!lines.isEmpty() && lines.last().isEmpty())
                lines.removeLast();
            const qsizetype keep = qMin<qsizetype>(200, lines.size());
            QByteArray tail;
            for (qsizetype i = lines.size() - keep; i < lines.size(); ++i)
                tail += lines[i] + '\n';
            purged = writeWholeFile(path, tail);
        }
    }
    m_file.setFileName(path);
    // Unbuffered: a line cut short (a full disk) shows in the count written, so the next one can start
    // on a line of its own.
    if (!m_file.open(QIODevice::Append | QIODevice::Unbuffered, PrivateFileModes))
        return false;
    m_owed = lineEndOwed(path);
    if (purged)
        Write_OpLog(QStringLiteral("Operation Log Purged"));
    return true;
}

void OpLog::close()
{
    if (m_file.isOpen())
        m_file.close();
}

QString OpLog::generalDateTime(const QDateTime &local)
{
    return generalDateTime(local, QLocale::system());
}

QString OpLog::generalDateTime(const QDateTime &local, const QLocale &loc)
{
    return loc.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + loc.toString(local.time(), GeneralDateForm::timePicture(loc));
}

void OpLog::Write_OpLog(const QString &LogText)
{
    Write_OpLog(LogText, m_clock ? m_clock->now() : QDateTime::currentDateTime());
}

void OpLog::Write_OpLog(const QString &LogText, const QDateTime &now)
{
    QString text = LogText;
    for (QChar &c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    const QByteArray line = Win1252::fromUnicode(generalDateTime(now.toLocalTime()) + QLatin1String(" - ") + text)
                            + "\r\n";
    if (m_file.isOpen()) {
        const QByteArray bytes = m_owed + line;
        const qint64 written = m_file.write(bytes);
        // Nothing written leaves the end of the file as it was; part of it leaves a line to be ended.
        if (written > 0)
            m_owed = lineEndAfter(bytes.at(written - 1));
        return;
    }
    // Closed for a moment (the log viewer shows or clears it): append the line on its own rather
    // than lose it; without a known file there is nowhere to write and the line is dropped.
    if (m_path.isEmpty())
        return;
    QFile once(m_path);
    if (once.open(QIODevice::Append | QIODevice::Unbuffered, PrivateFileModes))
        once.write(lineEndOwed(m_path) + line);
}
