#include "browserhost/MainProgram.h"

#include "browserhost/IEExt.h"
#include "common/InstanceSocket.h"
#include "common/Wait.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>

#include <cstdio>

namespace {
// What the log says of a hand-over: a number as it is, a page by its size (page text stays out of logs).
QString describe(const QString &text)
{
    if (text.startsWith(IEExt::PageTag))
        return QStringLiteral("the page (%1 characters)").arg(text.size());
    QString shown = text.left(40);
    for (QChar &c : shown)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return QLatin1Char('"') + shown + QLatin1Char('"');
}
} // namespace

MainProgram::MainProgram(QString socketPath, QString programPath, Clipboard clipboard)
    : m_socketPath(std::move(socketPath)), m_programPath(std::move(programPath)), m_clipboard(std::move(clipboard))
{
}

QString MainProgram::installedProgram(const QString &hostDir)
{
    return QDir(hostDir).absoluteFilePath(QStringLiteral("quillon"));
}

void MainProgram::log(const QString &line)
{
    m_logLines.append(line);
    // Standard output is the browser's message channel: the log goes to the error output only.
    std::fprintf(stderr, "quillon-browserhost: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

bool MainProgram::socketFolderOwn()
{
    // A socket in a folder another user controls may be theirs: a page's text must not go there.
    const QString dir = QFileInfo(m_socketPath).absolutePath();
    if (!QFileInfo(dir).exists() && !QFileInfo(dir).isSymLink())
        return true; // nothing listens there
    const QString problem = InstanceSocket::ownFolderProblem(dir, false);
    if (problem.isEmpty())
        return true;
    log(QStringLiteral("the socket's folder %1: Quillon is not asked there").arg(problem));
    return false;
}

QCoro::Task<bool> MainProgram::answers(int withinMs)
{
    if (!socketFolderOwn())
        co_return false;
    QLocalSocket socket;
    const bool connected = co_await InstanceSocket::connectTo(socket, m_socketPath, QDeadlineTimer(withinMs));
    socket.disconnectFromServer();
    co_return connected;
}

QCoro::Task<QString> MainProgram::StartMainProgram()
{
    static const QString notStarted = QStringLiteral("-N");
    m_started = false;
    m_lastDelivery = Delivery::Nothing;
    // Awaited apart from the test: GCC 12 can free a task awaited inside a condition twice.
    const bool running = co_await answers(0);
    if (running)
        co_return notStarted;
    const QFileInfo program(m_programPath);
    if (!program.isFile() || !program.isExecutable()) {
        log(QStringLiteral("Quillon is not running and is not installed at %1: nothing started").arg(m_programPath));
        co_return notStarted;
    }
    QProcess process;
    process.setProgram(program.absoluteFilePath());
    process.setArguments({});
    process.setWorkingDirectory(QDir::homePath());
    // The started program must not share the browser's message pipes: a line it prints would break the
    // channel, and an open pipe would keep the browser waiting for the host.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        log(QStringLiteral("Quillon could not be started from %1").arg(m_programPath));
        co_return notStarted;
    }
    m_started = true;
    log(QStringLiteral("Quillon was not running: started %1").arg(m_programPath));
    co_await pauseMs(StartWaitMs);
    co_return QStringLiteral("-M");
}

QCoro::Task<MainProgram::Delivery> MainProgram::handOver(const QString &text, const QString &address)
{
    const QByteArray bytes = text.toUtf8();
    // An address too long for the program to take names no item page it would read: the page goes
    // without it and is added by its number.
    QByteArray addressBytes = address.toUtf8();
    if (addressBytes.size() > InstanceSocket::MaxAddressBytes)
        addressBytes.clear();
    if (bytes.size() > InstanceSocket::MaxAddBytes) {
        log(QStringLiteral("the hand-over is %1 bytes, more than the %2 the program takes: not handed over")
                .arg(bytes.size())
                .arg(InstanceSocket::MaxAddBytes));
        co_return m_lastDelivery = Delivery::TooLong;
    }

    // A program started just now may still be setting itself up after the start wait.
    QLocalSocket socket;
    bool connected = false;
    const QDeadlineTimer reach(m_started ? ReachMs : 0);
    if (socketFolderOwn())
        connected = co_await InstanceSocket::connectTo(socket, m_socketPath, reach);
    if (!connected)
        co_return m_lastDelivery = toClipboard(text, QStringLiteral("Quillon is not running"));

    if (addressBytes.isEmpty())
        socket.write(InstanceSocket::AddCommand + QByteArray::number(bytes.size()) + '\n' + bytes);
    else
        socket.write(InstanceSocket::AddCommand + QByteArray::number(bytes.size()) + ' '
                     + QByteArray::number(addressBytes.size()) + '\n' + bytes + addressBytes);
    const QDeadlineTimer answerDeadline(AnswerMs);
    const QByteArray answer = co_await InstanceSocket::answerOn(socket, answerDeadline);
    if (answer == InstanceSocket::AddTaken) {
        log(QStringLiteral("handed over to Quillon: %1").arg(describe(text)));
        co_return m_lastDelivery = Delivery::Taken;
    }
    if (answer == InstanceSocket::AddRefused) {
        log(QStringLiteral("Quillon refused the hand-over %1").arg(describe(text)));
        co_return m_lastDelivery = Delivery::Refused;
    }
    if (answer.isEmpty() && !answerDeadline.hasExpired()) {
        // Closed before any answer: the program answers only once it has taken a text, so it did not
        // take this one (it serves so many connections at once and closes the others unread).
        co_return m_lastDelivery = toClipboard(
            text, QStringLiteral("Quillon closed the connection without taking the hand-over %1").arg(describe(text)));
    }
    // Still open at the deadline: the program may yet take the text, and a copy on the clipboard
    // would be added a second time.
    log(QStringLiteral("Quillon did not answer the hand-over %1").arg(describe(text)));
    co_return m_lastDelivery = Delivery::NoAnswer;
}

MainProgram::Delivery MainProgram::toClipboard(const QString &text, const QString &why)
{
    if (m_clipboard && m_clipboard(text)) {
        log(why + QStringLiteral(": the hand-over waits on the clipboard"));
        return Delivery::OnClipboard;
    }
    log(why + QStringLiteral(" and there is no clipboard: nothing handed over"));
    return Delivery::Lost;
}
