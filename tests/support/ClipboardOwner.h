#pragma once
// Another program holding the X clipboard (tests/support/hung_clipboard_owner.cpp): hung by default, or
// handing over a text, at once or in pieces; what it was asked for, line by line.
#include "common/Wait.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

class ClipboardOwner
{
public:
    ClipboardOwner() = default;
    ClipboardOwner(const ClipboardOwner &) = delete;
    ClipboardOwner &operator=(const ClipboardOwner &) = delete;
    ~ClipboardOwner()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Takes the clipboard and never answers.
    bool start()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(QUILLON_HUNG_CLIPBOARD_OWNER_BIN), {});
        return owned(1);
    }
    // One command of the owner's (take, text, string, big, every): each but "every" takes the clipboard
    // again, as a program does for a new copy.
    bool command(const QString &line)
    {
        const int before = ownerLines();
        m_process.write(line.toUtf8() + '\n');
        if (line.startsWith(QLatin1String("every ")))
            return true;
        return owned(before + 1);
    }
    // Takes the clipboard again, hung.
    bool takeAgain() { return command(QStringLiteral("take")); }
    // The requests for the clipboard's contents it has had (those for its list of forms aside).
    int requests()
    {
        read();
        return int(m_lines.filter(QRegularExpression(QStringLiteral("^request (?!TARGETS$)"))).size());
    }
    // The times it took the clipboard.
    int ownerLines()
    {
        read();
        return int(m_lines.count(QStringLiteral("owner")));
    }

private:
    void read()
    {
        m_process.waitForReadyRead(0);
        while (m_process.canReadLine())
            m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
    }
    bool owned(int times)
    {
        const auto holds = [this, times] { return ownerLines() >= times; };
        return QCoro::waitFor(waitUntil(10000, holds));
    }

    QProcess m_process;
    QStringList m_lines;
};
