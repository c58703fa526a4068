#pragma once
// The simulated site as a program of its own, for benchmarks, for tests that stall the program's
// main thread (its arrival times do not depend on the program's event loop) and for the end-to-end
// tests that start the built program and the demo's profile tool against it.

#include "ItemBuilder.h"

#include "common/AppState.h"
#include "core/EndTimeFormat.h"
#include "common/Wait.h"
#include "net/SiteHosts.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>

#include <cstdio>
#include <memory>

class SandboxProcess
{
public:
    // args: the site program's own options ("--demo", "--ports-file FILE" for a tool that reads the
    // ports from a file).
    bool start(const QStringList &args = {})
    {
#ifdef QUILLON_SANDBOX_BIN
        const QString exe = QStringLiteral(QUILLON_SANDBOX_BIN);
#else
        const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/quillon-sandbox");
#endif
        m_process.setProgram(exe);
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(5000)) {
            std::fprintf(stderr, "sandbox: cannot start %s\n", qPrintable(exe));
            return false;
        }
        QByteArray line;
        QCoro::waitFor(waitUntil(10000, [&] {
            line += m_process.readAllStandardOutput();
            return line.contains('\n');
        }));
        m_ports = QJsonDocument::fromJson(line.left(line.indexOf('\n'))).object();
        if (m_ports.isEmpty()) {
            std::fprintf(stderr, "sandbox: the site gave no port map\n");
            return false;
        }
        return true;
    }
    ~SandboxProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(1000);
        }
    }
    int port(const QString &host) const { return m_ports.value(host).toInt(); }
    QString url(const QString &host) const { return QStringLiteral("http://127.0.0.1:") + QString::number(port(host)); }
    // An auction ending at endMs (a whole second), at 1.00 with no bids.
    void addAuction(const QString &item, qint64 endMs)
    {
        command({{QStringLiteral("cmd"), QStringLiteral("auction")},
                 {QStringLiteral("item"), item},
                 {QStringLiteral("endMs"), double(endMs)},
                 {QStringLiteral("price"), QStringLiteral("1.00")}});
    }
    // A command to the control port, waited for; its answer ({} when none came).
    QJsonObject command(const QJsonObject &cmd)
    {
        QNetworkRequest request(QUrl(url(QStringLiteral("control")) + QStringLiteral("/")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(m_nam.post(request, QJsonDocument(cmd).toJson(QJsonDocument::Compact)));
        if (!QCoro::waitFor(waitUntil(10000, [&reply] { return reply->isFinished(); })))
            return {};
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

private:
    QProcess m_process;
    QJsonObject m_ports;
    QNetworkAccessManager m_nam;
};

// A profile (a SiteProfile) pointed at the site's process, its member known to both.
template<class Home>
void useSandboxProcess(Home &home, SandboxProcess &site, const QString &member, const QString &password)
{
    home.state.UserID = member;
    home.state.ShortDateFmt = QStringLiteral("M/d/yyyy");
    home.state.HourFormat = 2;
    for (const SiteHosts::Host h : home.auctionHosts())
        home.setHost(h, site.url(home.siteHostName(h)));
    home.setHost(SiteHosts::Home, QStringLiteral("http://home.example"));
    home.storePassword(member, password);
    site.command({{QStringLiteral("cmd"), QStringLiteral("member")},
                  {QStringLiteral("id"), member},
                  {QStringLiteral("password"), password}});
}

// The member's snipe on an auction of the site's process ending at endMs, as the list keeps it:
// bidding myBid lead seconds before the end, in "General".
template<class Home>
AuctionItem sandboxSnipe(const Home &home, const QString &item, const QString &title, qint64 endMs, int lead,
                         const QString &member, const QString &myBid = QStringLiteral("25.00"))
{
    AuctionItem r = ItemBuilder(item).title(title).category(QStringLiteral("General")).itemUserID(member)
                        .myBid(myBid).bidSecs(lead);
    r.EndTime = formatEndTimeText(QDateTime::fromMSecsSinceEpoch(endMs), home.state.ShortDateFmt,
                                  home.state.HourFormat);
    return r;
}
