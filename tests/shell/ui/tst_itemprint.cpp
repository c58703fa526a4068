#include "shell/ui/ItemPrint.h"
#include "shell/ui/MainWindowFixture.h"
#include "shell/ui/ListFileMenus.h"
#include "core/ItemList.h"
#include "shell/ui/StatusLine.h"
#include "support/ItemBuilder.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The rows of a page image that hold a rule: a dark run over most of the width.
QList<int> ruleRows(const QImage &page)
{
    QList<int> rows;
    for (int y = 0; y < page.height(); ++y) {
        int run = 0, best = 0;
        for (int x = 0; x < page.width(); ++x) {
            // A thin rule is drawn grey by the anti-aliasing.
            run = qGray(page.pixel(x, y)) < 235 ? run + 1 : 0;
            best = qMax(best, run);
        }
        // Rows of one thick rule count once.
        if (best > page.width() / 2 && (rows.isEmpty() || rows.last() < y - 2))
            rows.append(y);
        else if (best > page.width() / 2)
            rows.last() = y;
    }
    return rows;
}

// Dark pixels of text between two rows.
int inkBetween(const QImage &page, int from, int to)
{
    int ink = 0;
    for (int y = qMax(0, from); y < to; ++y)
        for (int x = 0; x < page.width(); ++x)
            ink += qGray(page.pixel(x, y)) < 128;
    return ink;
}
} // namespace

// Item blocks printed to a PDF file, looked at as the printed pages.
class TestItemPrint : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void blocksAndPageBreaks_data();
    void blocksAndPageBreaks();
    void noPrinterIsSaid();

private:
    QTemporaryDir m_cups;
};

void TestItemPrint::initTestCase()
{
    fixture::useUtcAndEnglish();
    // The printers are the test's own: a print server that isn't there, so the system has none.
    qputenv("CUPS_SERVER", QFile::encodeName(m_cups.filePath(QStringLiteral("cups.sock"))));
}

void TestItemPrint::blocksAndPageBreaks_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("pages");
    QTest::newRow("none: the empty line only") << 0 << 1;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("over two pages") << 20 << 2;
}

void TestItemPrint::blocksAndPageBreaks()
{
    QFETCH(int, items);
    QFETCH(int, pages);
    QTemporaryDir dir;
    QList<AuctionItem> list;
    for (int k = 0; k < items; ++k)
        list.append(ItemBuilder(QString::number(450000000 + k))
                        .title(QStringLiteral("Brass lamp ") + QString::number(k))
                        .endTime(QStringLiteral("Mar-05-24  13:00:00"))
                        .category(QStringLiteral("General"))
                        .itemUserID(QStringLiteral("bob")));
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("items.pdf")));
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                      QPageLayout::Millimeter));
    QCOMPARE(ItemPrint::printItems(printer, list), pages);

    QProcess pdftoppm;
    pdftoppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                                                dir.filePath(QStringLiteral("items.pdf")), dir.filePath(QStringLiteral("page"))});
    QVERIFY2(pdftoppm.waitForFinished(60000) && pdftoppm.exitCode() == 0, "pdftoppm (poppler-utils) failed");
    const QStringList images = QDir(dir.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    QCOMPARE(int(images.size()), pages);

    int blocks = 0;
    for (const QString &name : images) {
        const QImage page(dir.filePath(name));
        QVERIFY(!page.isNull());
        const QList<int> rules = ruleRows(page);
        // Every rule closes a block of text above it; a page ends with whole blocks.
        int top = 0;
        for (const int r : rules) {
            QVERIFY2(inkBetween(page, top, r - 2) > 50, qPrintable(name));
            top = r + 3;
        }
        if (!rules.isEmpty())
            QCOMPARE(inkBetween(page, top, page.height()), 0);
        blocks += int(rules.size());
    }
    QCOMPARE(blocks, items);
}

void TestItemPrint::noPrinterIsSaid()
{
    fixture::WindowFixture f;
    QVERIFY(f.init());
    f.core->items().append(fixture::item(QStringLiteral("450000001"), QStringLiteral("General")));
    QVERIFY(f.core->items().Save_Auction_Items(false));
    QVERIFY(f.load());
    // No printer: said in the status line, and no box asks to ready one.
    fixture::BoxAnswerer ready;
    ready.arm(QMessageBox::Ok);
    f.window->listFiles()->MnuSubPrintAll_Click();
    QCOMPARE(ready.seen, 0);
    QCOMPARE(f.window->statusLine()->MsgLab()->text(), ItemPrint::NoPrinterText);
    f.cleanup();
}

QTEST_MAIN(TestItemPrint)
#include "tst_itemprint.moc"
