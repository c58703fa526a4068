/*
 * Checks that SiteHosts reads host settings from an IniFile and splits each one into a host, with
 * any port, and a scheme. The data-driven test feeds four forms of the Bid setting, from no
 * setting to an upper-case HTTPS URL, and checks host, scheme, the joined address and the reverse
 * lookup schemeFor. The second test checks which host strings isSiteHost accepts and rejects.
 */
#include "common/IniFile.h"
#include "net/SiteHosts.h"

#include <QTemporaryDir>
#include <QTest>

class TestSiteHosts : public QObject
{
    Q_OBJECT
private slots:
    void settingForms_data();
    void settingForms();
    void siteHostSet();
};

void TestSiteHosts::settingForms_data()
{
    QTest::addColumn<QString>("value"); // "" = no setting
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("scheme");
    QTest::newRow("default") << "" << "offer.ebay.com" << "https";
    QTest::newRow("bare host means HTTPS") << "bids.example" << "bids.example" << "https";
    QTest::newRow("plain HTTP with port") << "http://127.0.0.1:40004/" << "127.0.0.1:40004" << "http";
    QTest::newRow("HTTPS in capitals") << "HTTPS://bids.example:8443" << "bids.example:8443" << "https";
}

void TestSiteHosts::settingForms()
{
    QFETCH(QString, value);
    QFETCH(QString, host);
    QFETCH(QString, scheme);
    QTemporaryDir dir;
    IniFile settings(dir.filePath(QStringLiteral("QLRev12.ini")));
    // An empty value leaves the key unset, so the "default" row tests the built-in host rather
    // than an empty setting.
    if (!value.isEmpty())
        settings.setValue(QStringLiteral("hosts"), QStringLiteral("BID"), value);
    const SiteHosts hosts(&settings);
    QCOMPARE(hosts.host(SiteHosts::Bid), host);
    QCOMPARE(hosts.scheme(SiteHosts::Bid), scheme);
    QCOMPARE(hosts.address(SiteHosts::Bid), scheme + QStringLiteral("://") + host);
    QCOMPARE(hosts.schemeFor(host.toUpper()), scheme);
}

void TestSiteHosts::siteHostSet()
{
    QTemporaryDir dir;
    IniFile settings(dir.filePath(QStringLiteral("QLRev12.ini")));
    // The home, item-page and member-area hosts are the site table's US row.
    settings.setValue(QStringLiteral("Hosts"), QStringLiteral("USItem"), QStringLiteral("http://127.0.0.1:40000"));
    const SiteHosts hosts(&settings);
    QCOMPARE(hosts.host(SiteHosts::Item), QStringLiteral("127.0.0.1:40000"));
    QCOMPARE(hosts.host(SiteHosts::Member), QStringLiteral("my.ebay.com"));
    // Matching is on the whole host including its port. A known host in other case passes, but a
    // different port (40001), the host without its port, or a known host with a suffix appended
    // all fail.
    QVERIFY(hosts.isSiteHost(QStringLiteral("127.0.0.1:40000")));
    QVERIFY(hosts.isSiteHost(QStringLiteral("SIGNIN.ebay.com")));
    QVERIFY(!hosts.isSiteHost(QStringLiteral("127.0.0.1:40001")));
    QVERIFY(!hosts.isSiteHost(QStringLiteral("127.0.0.1")));
    QVERIFY(!hosts.isSiteHost(QStringLiteral("signin.ebay.com.evil.example")));
    QVERIFY(!hosts.isSiteHost(QString()));
    QCOMPARE(hosts.schemeFor(QStringLiteral("unknown.example")), QString());
}

QTEST_GUILESS_MAIN(TestSiteHosts)
#include "tst_sitehosts.moc"
