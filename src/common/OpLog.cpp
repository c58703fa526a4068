#include "common/OpLog.h"

#include "common/Clock.h"
#include "common/Win1252.h"

#include <QDateTime>
#include <QLocale>
#include <QSaveFile>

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
            QSaveFile out(path);
            if (out.open(QIODevice::WriteOnly)) {
                out.write(tail);
                purged = out.commit();
            }
        }
    }
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::Append))
        return false;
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
    const QLocale loc = QLocale::system();
    QString timeFmt = loc.timeFormat(QLocale::LongFormat);
    // Qt's long time carries the zone; the general date-and-time text has none.
    timeFmt.remove(QLatin1Char('t'));
    return loc.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + loc.toString(local.time(), timeFmt.trimmed());
}

void OpLog::Write_OpLog(const QString &LogText)
{
    if (!m_file.isOpen())
        return;
    QString text = LogText;
    for (QChar &c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    const QDateTime now = m_clock ? m_clock->now() : QDateTime::currentDateTime();
    const QByteArray line = Win1252::fromUnicode(generalDateTime(now.toLocalTime()) + QLatin1String(" - ") + text)
                            + "\r\n";
    m_file.write(line);
    m_file.flush();
}
