#include "support/SiteProfile.h"

#include "common/Wait.h"
#include "itemlist/PageExport.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {
sandbox::Site::Handler image(const QByteArray &bytes)
{
    return [bytes](const sandbox::Request &) -> std::optional<sandbox::Response> {
        sandbox::Response r;
        r.body = bytes;
        r.header("Content-Type", "image/gif");
        return r;
    };
}

struct Fixture : SiteProfile<Clock>
{
    PageExport exporter{state, exchange};
    // The site's pictures live on a host of their own, which is not one of the site's hosts.
    sandbox::Site pictures{sandbox::Site::Options{QHostAddress(QStringLiteral("127.0.0.2")), 0, -1, false}};

    Fixture()
    {
        // Images on the item host and on the picture host; a few bytes stand for each.
        site.on(QStringLiteral("item"), "GET", "/img/", image("GIF89a-image"));
        pictures.on(QStringLiteral("item"), "GET", "/img/", image("GIF89a-picture"));
        start({SiteHosts::Item});
        if (!pictures.start())
            qFatal("picture host: %s", qPrintable(pictures.errorString()));
        exchange.setTimeoutMs(5000);
        exchange.setRetryDelayMs(50);
        QDir(paths.dataDir).mkpath(QStringLiteral("Saved Items"));
    }
    QString item() const { return site.url(QStringLiteral("item")); }
    QString picturesHost() const { return pictures.url(QStringLiteral("item")); }
    void archive(const QString &n, const QString &html)
    {
        QFile f(paths.data(QStringLiteral("Saved Items/") + n + QStringLiteral(".html")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(html.toLatin1());
    }
    int imageFetches() const { return int(site.requests(QStringLiteral("item"), "/img/").size()); }
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// An item's archived page exported into a folder, alone or with its images.
class TestPageExport : public QObject
{
    Q_OBJECT
private slots:
    void safeFileNames_data();
    void safeFileNames();
    void imagesOfThePageHosts();
    void imagesNotSavedKeepTheirAddress();
    void imagesOfOneNameOnTwoAddresses();
    void pageAloneUnderASafeName();
};

void TestPageExport::safeFileNames_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "http://pics/x/pic.GIF" << "pic.GIF";
    QTest::newRow("script string") << "http://pics/x/pic.jpg\\" << "pic.jpg";
    QTest::newRow("dots and separators") << "http://pics/x/..%2F..%2Fevil.gif" << "2F..2Fevil.gif";
    QTest::newRow("leading dots dropped") << "http://pics/..gif" << "gif";
    QTest::newRow("nothing left") << "http://pics/%%%" << "";
}

void TestPageExport::safeFileNames()
{
    QFETCH(QString, address);
    QFETCH(QString, name);
    QCOMPARE(PageExport::safeFileName(address), name);
}

void TestPageExport::imagesOfThePageHosts()
{
    Fixture f;
    const QString host = f.item();
    const QString page = "<img src=\"" + host + "/img/pic.GIF\"><img src=\"" + host + "/img/pic.GIF\">"
                         + "<img src=" + host + "/img/b.jpg >"
                         + "<img src=\"" + host + "/img/c.png\"><img src=\"HTTP://x/d.gif\">"
                         + "<img src=\"" + f.picturesHost() + "/img/e.gif\"><img src=\"file:///etc/f.gif\">";
    f.archive(QStringLiteral("4500000001"), page);
    const QString folder = f.dir.filePath(QStringLiteral("export/Lamp"));

    QVERIFY(QCoro::waitFor(f.exporter.MnuSubExport_Click(1, QStringLiteral("4500000001"), folder, QStringLiteral("Lamp"))));
    QCOMPARE(f.port.status(), QStringLiteral("Item Export Complete...."));
    const QString written = QString::fromLatin1(readAll(folder + QStringLiteral("/Lamp.html")));
    QCOMPARE(written, "<img src=\"pic.GIF\"><img src=\"pic.GIF\"><img src=b.jpg >"
                      "<img src=\"" + host + "/img/c.png\"><img src=\"HTTP://x/d.gif\">"
                      "<img src=\"e.gif\"><img src=\"file:///etc/f.gif\">\r\n");
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), (QStringList{"Lamp.html", "b.jpg", "e.gif", "pic.GIF"}));
    QCOMPARE(readAll(folder + QStringLiteral("/pic.GIF")), QByteArray("GIF89a-image"));
    QCOMPARE(readAll(folder + QStringLiteral("/e.gif")), QByteArray("GIF89a-picture"));
    QCOMPARE(f.pictures.requests(QStringLiteral("item"), "/img/").size(), 1);
    // Once each; and not again into the same folder.
    QCOMPARE(f.imageFetches(), 2);
    QVERIFY(QCoro::waitFor(f.exporter.MnuSubExport_Click(1, QStringLiteral("4500000001"), folder, QStringLiteral("Lamp"))));
    QCOMPARE(f.imageFetches(), 2);
}

void TestPageExport::imagesNotSavedKeepTheirAddress()
{
    Fixture f;
    const QString host = f.item();
    const QString down = f.picturesHost();
    f.pictures.stop();
    // One image the site doesn't have (404, twice on the page), one on a host that refuses the
    // connection, one that arrives.
    const QString page = "<img src=\"" + host + "/gone/g.gif\"><img src=\"" + down + "/img/h.jpg\">"
                         + "<img src=\"" + host + "/img/ok.gif\"><img src=\"" + host + "/gone/g.gif\">";
    f.archive(QStringLiteral("4500000001"), page);
    const QString folder = f.dir.filePath(QStringLiteral("export/Lamp"));

    QVERIFY(QCoro::waitFor(f.exporter.MnuSubExport_Click(1, QStringLiteral("4500000001"), folder, QStringLiteral("Lamp"))));
    // Only the saved image is linked locally; the others keep their addresses, and the status names them.
    QCOMPARE(QString::fromLatin1(readAll(folder + QStringLiteral("/Lamp.html"))),
             "<img src=\"" + host + "/gone/g.gif\"><img src=\"" + down + "/img/h.jpg\">"
                 + "<img src=\"ok.gif\"><img src=\"" + host + "/gone/g.gif\">\r\n");
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), (QStringList{"Lamp.html", "ok.gif"}));
    QCOMPARE(f.port.status(), QStringLiteral("Item Export Incomplete....Images Not Saved: g.gif, h.jpg"));
    // A missing image is asked for once, not at each of its mentions.
    QCOMPARE(f.site.requests(QStringLiteral("item"), "/gone/").size(), 1);
}

void TestPageExport::imagesOfOneNameOnTwoAddresses()
{
    // Two different images that share a file name are two files, each linked where it stands; both are
    // found in the folder at the next export. One missing image does not make the other, of the same
    // name, count as missing.
    Fixture f;
    const QString host = f.item();
    const QString pics = f.picturesHost();
    const QString page = "<img src=\"" + host + "/img/pic.gif\"><img src=\"" + pics + "/img/pic.gif\">"
                         + "<img src=\"" + host + "/img/pic.gif\"><img src=\"" + host + "/gone/b.gif\">"
                         + "<img src=\"" + pics + "/img/b.gif\">";
    f.archive(QStringLiteral("4500000001"), page);
    const QString folder = f.dir.filePath(QStringLiteral("export/Lamp"));

    QVERIFY(QCoro::waitFor(f.exporter.MnuSubExport_Click(1, QStringLiteral("4500000001"), folder, QStringLiteral("Lamp"))));
    QCOMPARE(QString::fromLatin1(readAll(folder + QStringLiteral("/Lamp.html"))),
             "<img src=\"pic.gif\"><img src=\"pic-2.gif\"><img src=\"pic.gif\"><img src=\"" + host
                 + "/gone/b.gif\"><img src=\"b-2.gif\">\r\n");
    QCOMPARE(readAll(folder + QStringLiteral("/pic.gif")), QByteArray("GIF89a-image"));
    QCOMPARE(readAll(folder + QStringLiteral("/pic-2.gif")), QByteArray("GIF89a-picture"));
    QCOMPARE(readAll(folder + QStringLiteral("/b-2.gif")), QByteArray("GIF89a-picture"));
    QCOMPARE(f.port.status(), QStringLiteral("Item Export Incomplete....Images Not Saved: b.gif"));

    const int fetched = f.imageFetches() + int(f.pictures.requests(QStringLiteral("item"), "/img/").size());
    QVERIFY(QCoro::waitFor(f.exporter.MnuSubExport_Click(1, QStringLiteral("4500000001"), folder, QStringLiteral("Lamp"))));
    QCOMPARE(f.imageFetches() + int(f.pictures.requests(QStringLiteral("item"), "/img/").size()), fetched);
}

void TestPageExport::pageAloneUnderASafeName()
{
    Fixture f;
    f.archive(QStringLiteral("4500000001"), QStringLiteral("<img src=\"") + f.item() + QStringLiteral("/img/a.gif\">"));
    const QString folder = f.dir.filePath(QStringLiteral("out"));
    QVERIFY(QCoro::waitFor(
        f.exporter.MnuSubExport_Click(0, QStringLiteral("4500000001"), folder, QStringLiteral("../../Lamp"))));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"Lamp.html"});
    QCOMPARE(f.imageFetches(), 0);
    // A name as the user typed it, blanks and brackets kept.
    QVERIFY(QCoro::waitFor(
        f.exporter.MnuSubExport_Click(0, QStringLiteral("4500000001"), folder, QStringLiteral("Brass Lamp (2)"))));
    QVERIFY(QFile::exists(folder + QStringLiteral("/Brass Lamp (2).html")));

    // No archived page: said, nothing written.
    QVERIFY(!QCoro::waitFor(f.exporter.MnuSubExport_Click(0, QStringLiteral("4500000002"), folder, QStringLiteral("x"))));
    QCOMPARE(f.port.status(), QStringLiteral("Export Failed....No archived page of item 4500000002"));
}

QTEST_GUILESS_MAIN(TestPageExport)
#include "tst_pageexport.moc"
