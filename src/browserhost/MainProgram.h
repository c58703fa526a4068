#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

// The program as the browser's companion host sees it: running when its single-instance socket answers,
// started from the installed program beside the host (never from anything a page or message says), and
// handed a text over that socket. When no program can be reached, or it closes the connection without
// taking the text (it serves only so many connections at once), the text goes on the clipboard, where
// the program or a later start of it still finds it.
class MainProgram
{
public:
    // Puts a text on the clipboard; false when there is no clipboard to put it on.
    using Clipboard = std::function<bool(const QString &)>;

    enum class Delivery {
        Nothing,     // nothing was handed over
        Taken,       // the program answered that it took the text
        Refused,     // the program answered that it refused it
        NoAnswer,    // the program had the text but did not answer in time
        OnClipboard, // no program reached, or it did not take the text: the text waits on the clipboard
        Lost,        // as OnClipboard, but there is no clipboard
        TooLong,     // longer than the program takes
    };

    // How long a just started program is given to set itself up before the hand-over.
    static constexpr int StartWaitMs = 2000;
    // How much longer a just started program may take to listen, and how long the program may take to
    // answer a hand-over.
    static constexpr int ReachMs = 8000;
    static constexpr int AnswerMs = 10000;

    MainProgram(QString socketPath, QString programPath, Clipboard clipboard = {});

    // Makes sure the program runs: "-N" when it was running (or could not be started), "-M" when it has
    // just been started (after the start wait).
    QCoro::Task<QString> StartMainProgram();
    // Hands one text over, a page with the address the browser read it from (the program reads a page
    // itself only when that is one of the site's item pages). The clipboard carries no address.
    QCoro::Task<Delivery> handOver(const QString &text, const QString &address = {});

    // Writes a line to the host's log (the browser's error output) and keeps it.
    void log(const QString &line);

    QString socketPath() const { return m_socketPath; }
    QString programPath() const { return m_programPath; }
    Delivery lastDelivery() const { return m_lastDelivery; }
    const QStringList &logLines() const { return m_logLines; }

    // The program beside the host executable in its installed (or built) folder.
    static QString installedProgram(const QString &hostDir);

private:
    QCoro::Task<bool> answers(int withinMs);
    // Leaves the text on the clipboard, logging why it was not handed over.
    Delivery toClipboard(const QString &text, const QString &why);
    // Whether the socket's folder is the user's own (a missing one is: nothing listens there then).
    bool socketFolderOwn();

    QString m_socketPath;
    QString m_programPath;
    Clipboard m_clipboard;
    bool m_started = false;
    Delivery m_lastDelivery = Delivery::Nothing;
    QStringList m_logLines;
};
