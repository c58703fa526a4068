#pragma once
// Real mail servers for the mail tests, started by the test itself on loopback ports and ended with it:
//  - SmtpPeer: Debian's aiosmtpd (run by the system python3, tests/support/smtp_peer.py) taking AUTH
//    LOGIN for one account and storing each accepted mail as a file the test reads;
//  - Pop3Peer: a private dovecot instance (its own configuration, base folder, Maildir and port; no
//    system service) serving one account from a passwd-file; the test drops mails into its Maildir, or
//    writes a box of very many mails at once as one mbox file;
//  - MailPeers: both for one account, started once for a whole test program (each start takes seconds)
//    and emptied between its tests.

#include "common/Wait.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mailpeers {

// A loopback port nobody listens on right now.
inline quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Waits until the port greets with a line that holds greeting, or until stop() (false then, and after
// timeoutMs). Another program that took the port first accepts connections too, but never greets so.
template<typename Stop>
bool greets(quint16 port, const QByteArray &greeting, int timeoutMs, Stop stop)
{
    bool greeted = false;
    const auto answered = [&] {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (s.waitForConnected(200)) {
            while (!s.canReadLine() && s.waitForReadyRead(500)) {
            }
            greeted = s.canReadLine() && s.readLine().contains(greeting);
        }
        return greeted || stop();
    };
    QCoro::waitFor(waitUntil(timeoutMs, answered));
    return greeted;
}

// The loopback certificate both peers use for TLS, and its key; a test that trusts it adds the
// certificate to the default TLS configuration.
inline QString certFile()
{
    return QStringLiteral(QUILLON_TEST_DATA "/mail/loopback-cert.pem");
}
inline QString keyFile()
{
    return QStringLiteral(QUILLON_TEST_DATA "/mail/loopback-key.pem");
}

} // namespace mailpeers

struct SmtpPeer
{
    QTemporaryDir dir;
    QProcess process;
    quint16 port = 0;

    // tls: offer STARTTLS with the loopback certificate (tests/data/mail) and take AUTH only after it.
    // A port found free can be taken by another program before the server binds it, and a loaded
    // machine can be slow to start Python: a start that fails is tried again on another port.
    bool start(const QString &user, const QString &password, bool tls = false)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (startOnce(user, password, tls))
                return true;
            process.kill();
            process.waitForFinished(2000);
        }
        return false;
    }
    bool startOnce(const QString &user, const QString &password, bool tls)
    {
        port = mailpeers::freePort();
        QStringList args{QStringLiteral(QUILLON_SMTP_PEER), QString::number(port), dir.path(), user, password};
        if (tls)
            args << mailpeers::certFile() << mailpeers::keyFile();
        process.start(QStringLiteral("/usr/bin/python3"), args);
        if (!process.waitForStarted(5000))
            return false;
        const auto ready = [this] { return process.canReadLine() || process.state() == QProcess::NotRunning; };
        QCoro::waitFor(waitUntil(20000, ready));
        return process.readLine().startsWith("READY");
    }
    ~SmtpPeer()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(2000);
    }

    // The mails taken so far, in arrival order: envelope lines ("X-Envelope-From/To") then the mail.
    QStringList mails() const
    {
        QStringList out;
        const QDir d(dir.path());
        for (const QString &f : d.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
            QFile file(d.filePath(f));
            file.open(QIODevice::ReadOnly);
            out.append(QString::fromUtf8(file.readAll()));
        }
        return out;
    }
    bool waitForMails(int count, int timeoutMs = 20000) const
    {
        const auto arrived = [this, count] { return mails().size() >= count; };
        return QCoro::waitFor(waitUntil(timeoutMs, arrived));
    }
    // Forgets the mails taken so far, and any hold; the server numbers the next ones on, so they still
    // sort after.
    void clear()
    {
        const QDir d(dir.path());
        for (const QString &f : d.entryList({QStringLiteral("*.eml"), QStringLiteral("hold-*"), QStringLiteral("held-*")}, QDir::Files))
            QFile::remove(d.filePath(f));
    }
    // Holds the server's answer to a step ("rcpt": RCPT TO; "data": the mail's data) until release().
    void hold(const QString &step)
    {
        QFile f(dir.filePath(QStringLiteral("hold-") + step));
        f.open(QIODevice::WriteOnly);
    }
    void release(const QString &step) { QFile::remove(dir.filePath(QStringLiteral("hold-") + step)); }
    // Waits until the server holds an answer to the step.
    bool waitForHeld(const QString &step, int timeoutMs = 20000) const
    {
        const QString marker = dir.filePath(QStringLiteral("held-") + step);
        const auto held = [marker] { return QFile::exists(marker); };
        return QCoro::waitFor(waitUntil(timeoutMs, held));
    }
};

struct Pop3Peer
{
    QTemporaryDir dir;
    QProcess process;
    quint16 port = 0;
    int delivered = 0;

    QString maildir() const { return dir.path() + QStringLiteral("/Maildir"); }
    // Set before start(): the box is the mbox file at mboxPath() (the test writes it whole), not the
    // Maildir. Creating a file per mail costs minutes for hundreds of thousands of mails; one file does not.
    bool mbox = false;
    QString mboxPath() const { return dir.path() + QStringLiteral("/home/inbox"); }
    // What dovecot logged; a session's last line counts what it was asked for ("top=<count>/<bytes>,
    // retr=<count>/<bytes>, ...").
    QString log() const
    {
        QFile f(dir.path() + QStringLiteral("/dovecot.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The logins dovecot took so far (each one a password sent): one "Login: user=<...>" line each.
    int logins() const { return int(log().count(QStringLiteral(" Login: user=<"))); }

    // tls: offer STLS with the loopback certificate and refuse a password sent before it.
    // A port found free can be taken by another program before dovecot binds it (dovecot then ends, and
    // the other program answers on the port): the start counts only once the port greets with this
    // instance's own greeting, and one that fails is tried again on another port.
    bool start(const QString &user, const QString &password, bool tls = false)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (startOnce(user, password, tls))
                return true;
            process.kill();
            process.waitForFinished(5000);
        }
        return false;
    }
    bool startOnce(const QString &user, const QString &password, bool tls)
    {
        port = mailpeers::freePort();
        const QString base = dir.path();
        const QString greeting = QStringLiteral("Quillon test peer %1 on %2").arg(QDir(base).dirName()).arg(port);
        for (const char *sub : {"/run", "/state", "/home", "/Maildir/new", "/Maildir/cur", "/Maildir/tmp"})
            QDir().mkpath(base + QLatin1String(sub));
        // Dovecot never serves mail as root and never runs its login process as root: run by root, the
        // mail belongs to "nobody" and the login runs as dovecot's own unprivileged user.
        const bool root = ::getuid() == 0;
        const passwd *me = ::getpwuid(::getuid());
        const group *myGroup = ::getgrgid(::getgid());
        const passwd *nobody = ::getpwnam("nobody");
        const QString mailUid = QString::number(root && nobody ? nobody->pw_uid : ::getuid());
        const QString mailGid = QString::number(root && nobody ? nobody->pw_gid : ::getgid());
        const QString internalUser = root ? QStringLiteral("dovecot") : QString::fromLocal8Bit(me->pw_name);
        const QString internalGroup = root ? QStringLiteral("dovecot") : QString::fromLocal8Bit(myGroup->gr_name);
        const QString loginUser = root ? QStringLiteral("dovenull") : QString::fromLocal8Bit(me->pw_name);
        if (root) {
            ::chmod(QFile::encodeName(base).constData(), 0755);
            for (const char *sub : {"/Maildir", "/Maildir/new", "/Maildir/cur", "/Maildir/tmp", "/home"})
                ::chmod(QFile::encodeName(base + QLatin1String(sub)).constData(), 0777);
        }
        QFile passwd(base + QStringLiteral("/passwd"));
        passwd.open(QIODevice::WriteOnly);
        passwd.write((user + QStringLiteral(":{PLAIN}") + password + QStringLiteral("\n")).toUtf8());
        passwd.close();
        if (root)
            ::chmod(QFile::encodeName(passwd.fileName()).constData(), 0644);
        const QString conf = QStringLiteral(
                                 "base_dir = %1/run\nstate_dir = %1/state\nlog_path = %1/dovecot.log\n"
                                 "login_greeting = %10\n"
                                 "protocols = pop3\nlisten = 127.0.0.1\n%8"
                                 "auth_mechanisms = plain\ndefault_internal_user = %2\ndefault_internal_group = %3\n"
                                 "default_login_user = %4\n"
                                 "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u %1/passwd\n}\n"
                                 "userdb {\n  driver = static\n  args = uid=%5 gid=%6 home=%1/home\n}\n"
                                 "mail_location = %9\nfirst_valid_uid = %5\nfirst_valid_gid = %6\n"
                                 "service pop3-login {\n  inet_listener pop3 {\n    port = %7\n  }\n"
                                 "  inet_listener pop3s {\n    port = 0\n  }\n  chroot =\n}\n"
                                 "service anvil {\n  chroot =\n}\n")
                                 .arg(base, internalUser, internalGroup, loginUser, mailUid, mailGid)
                                 .arg(port)
                                 .arg(tls ? QStringLiteral("ssl = yes\nssl_cert = <%1\nssl_key = <%2\n"
                                                           "disable_plaintext_auth = yes\n")
                                                .arg(mailpeers::certFile(), mailpeers::keyFile())
                                          : QStringLiteral("ssl = no\ndisable_plaintext_auth = no\n"))
                                 // An mbox's index is built at the first session; not syncing it to disk
                                 // spares a test seconds on a busy machine.
                                 .arg(mbox ? QStringLiteral("mbox:%1/home/mail:INBOX=%2\nmail_fsync = never").arg(base, mboxPath())
                                           : QStringLiteral("maildir:%1/Maildir").arg(base))
                                 .arg(greeting);
        QFile f(base + QStringLiteral("/dovecot.conf"));
        f.open(QIODevice::WriteOnly);
        f.write(conf.toUtf8());
        f.close();
        process.start(QStringLiteral("/usr/sbin/dovecot"), {QStringLiteral("-F"), QStringLiteral("-c"), f.fileName()});
        if (!process.waitForStarted(5000))
            return false;
        const auto ended = [this] { return process.state() == QProcess::NotRunning; };
        return mailpeers::greets(port, greeting.toUtf8(), 15000, ended);
    }
    ~Pop3Peer()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(2000);
    }

    // Puts a mail into the mailbox (its lines ended by CR LF).
    void deliver(const QByteArray &mail)
    {
        const QString name = QStringLiteral("%1.M%2.quillon-test").arg(1700000000 + delivered).arg(delivered);
        ++delivered;
        QFile f(maildir() + QStringLiteral("/tmp/") + name);
        f.open(QIODevice::WriteOnly);
        f.write(mail);
        f.close();
        ::chmod(QFile::encodeName(f.fileName()).constData(), 0666);
        QFile::rename(f.fileName(), maildir() + QStringLiteral("/new/") + name);
    }
    // Empties the mailbox, as dovecot finds it at its next session. The names of later mails go on
    // counting, so none takes the name of a mail dovecot still remembers.
    void clear()
    {
        for (const char *sub : {"/new", "/cur", "/tmp"}) {
            const QDir d(maildir() + QLatin1String(sub));
            for (const QString &f : d.entryList(QDir::Files))
                QFile::remove(d.filePath(f));
        }
    }
};

struct MailPeers
{
    SmtpPeer smtp;
    Pop3Peer pop3;

    bool start(const QString &user, const QString &password, bool tls = false)
    {
        return smtp.start(user, password, tls) && pop3.start(user, password, tls);
    }
    // Both mailboxes empty, the servers left running.
    void clear()
    {
        smtp.clear();
        pop3.clear();
    }
};
