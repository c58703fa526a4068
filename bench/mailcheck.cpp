// One look into the remote-control mailbox over POP3 against a private dovecot that holds many mails,
// none of them seen yet and none a request: the check asks for each mail's header (TOP) one reply after
// the other, as the first check after the seen list was emptied does. Prints how long a check took and
// what that is per mail.
//
// usage: bench_mailcheck [mails (5000)] [checks (3)]
#include "../tests/support/MailPeers.h"
#include "../tests/support/Profile.h"

#include "common/SettingKeys.h"
#include "mail/Pop3Client.h"
#include "net/PasswordStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QVector>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int mails = argc > 1 ? qMax(1, atoi(argv[1])) : 5000;
    const int checks = argc > 2 ? qMax(1, atoi(argv[2])) : 3;
    const QString account = QStringLiteral("quillon@home.test");
    const QString password = QStringLiteral("mail-pw");

    Pop3Peer peer;
    if (!peer.start(account, password)) {
        std::fprintf(stderr, "dovecot did not start\n");
        return 1;
    }
    for (int k = 0; k < mails; ++k)
        peer.deliver(QStringLiteral("From: someone%1@else.test\r\nTo: %2\r\nSubject: Newsletter %1\r\n\r\nHello %1.\r\n")
                         .arg(k)
                         .arg(account)
                         .toUtf8());

    Profile<> profile;
    namespace R = Keys::Remote;
    R::ActName.set(profile.settings, account);
    PasswordStore(profile.paths, &profile.settings).store(R::ActPass, password);
    R::ActPOP3Server.set(profile.settings, QStringLiteral("127.0.0.1"));
    R::ActPOP3Port.set(profile.settings, QString::number(peer.port));
    R::AllowPlainAuth.set(profile.settings, true);
    R::RemSubject.set(profile.settings, QStringLiteral("Quillon Remote"));

    Pop3Client client(profile.state);
    const SeenList nothingSeen;
    QVector<double> seconds;
    for (int c = 0; c < checks; ++c) {
        QElapsedTimer t;
        t.start();
        const Pop3Client::Result r = QCoro::waitFor(client.check(nothingSeen));
        seconds.append(t.nsecsElapsed() / 1e9);
        if (r.end != Pop3Client::Result::End::Done || r.others.size() != mails) {
            std::fprintf(stderr, "check %d did not look at every mail (%lld of %d)\n", c + 1,
                         qlonglong(r.others.size()), mails);
            return 1;
        }
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    std::printf("POP3 check of %d new mails (header of each), %d checks\n", mails, checks);
    std::printf("  median %.2f s   fastest %.2f s   slowest %.2f s   per mail %.2f ms\n", median, seconds.first(),
                seconds.last(), median * 1000.0 / mails);
    return 0;
}
