/*
 * Drives FeedbackComments through a Profile fixture whose port records input boxes, message boxes
 * and questions and hands back scripted answers, then checks the bytes left on disk, the list and
 * selection the object shows, and the settings it writes. Each test builds a fresh Fixture, seeds
 * a comment file directly with write(), opens a category with BuySell_Click before any add or
 * delete, and reads the file back with bytes(). The data-driven slots run the add and open cases
 * row by row. The last slot shrinks the process's file-size limit so that a rewrite fails partway.
 */
#include "support/Profile.h"

#include "common/SettingKeys.h"
#include "common/Win1252.h"
#include "feedback/FeedbackComments.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

// The two comment lists: files in Windows-1252 with CR LF, the category and line choices kept in the
// settings, "Add" with its 80-character limit and "Delete", each change saved whole or not at all.
class TestFeedbackComments : public QObject
{
    Q_OBJECT
private slots:
    void filesRoundTripByteForByte();
    void addKeepsTheLimitAndSelectsTheFirstLine_data();
    void addKeepsTheLimitAndSelectsTheFirstLine();
    void deleteRewritesTheFile();
    void openingShowsTheStoredCategoryAndLine_data();
    void openingShowsTheStoredCategoryAndLine();
    void aFailedSaveKeepsTheFile();
};

namespace {
// Profile<> supplies state, port, settings and paths; comments is built from state and port as a
// member initializer, after the base exists, so it shares the fixture's port from the start.
struct Fixture : Profile<>
{
    FeedbackComments comments{state, port, port};

    // The tests take every file name from path(), so the byte checks read the very file the object
    // writes.
    QString file(int category) const { return comments.path(category); }
    QByteArray bytes(int category) const
    {
        QFile f(file(category));
        // A missing or unreadable file reads as an empty array, so this helper can't tell absent
        // from empty; deleteRewritesTheFile checks existence separately for that reason.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write(int category, const QByteArray &content)
    {
        QFile f(file(category));
        // A failing QVERIFY returns from this helper only, but the failure is already recorded for
        // the calling test.
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Bytes go in unchanged, with no text-mode translation, so the CR LF pairs in the test
        // data reach disk exactly as written.
        f.write(content);
    }
};
} // namespace

void TestFeedbackComments::filesRoundTripByteForByte()
{
    Fixture f;
    // Signs outside ASCII as the code page has them: e acute, the euro sign, a curly quote.
    const QByteArray onDisk = "Tr\xE8s bien, merci!\r\nWorth every \x80 \x93great\x94\r\n\r\nA+ seller\r\n";
    f.write(FeedbackComments::Seller, onDisk);
    // The blank third line must come back as an empty QString, not be dropped, or the four-entry
    // comparison fails.
    const QStringList lines = FeedbackComments::readLines(f.file(FeedbackComments::Seller));
    QCOMPARE(lines, (QStringList{QString::fromUtf8("Très bien, merci!"), QString::fromUtf8("Worth every € “great”"),
                                 QString(), QStringLiteral("A+ seller")}));
    // writeLines has to restore every CR LF, including the one after the last line, for the bytes
    // to match onDisk again.
    QVERIFY(FeedbackComments::writeLines(f.file(FeedbackComments::Seller), lines));
    QCOMPARE(f.bytes(FeedbackComments::Seller), onDisk);
    // The file names, beside the program's other files.
    QCOMPARE(QFileInfo(f.file(FeedbackComments::Buyer)).fileName(), QStringLiteral("BuyerComments.txt"));
    QCOMPARE(QFileInfo(f.file(FeedbackComments::Seller)).fileName(), QStringLiteral("SellerComments.txt"));
    // Only Buyer's directory is compared; Seller's file name above already ties it to the same
    // place.
    QCOMPARE(QFileInfo(f.file(FeedbackComments::Buyer)).absolutePath(), QDir(f.paths.dataDir).absolutePath());
}

void TestFeedbackComments::addKeepsTheLimitAndSelectsTheFirstLine_data()
{
    QTest::addColumn<QByteArray>("before"); // the Buyer file ("-": none)
    QTest::addColumn<QStringList>("answers"); // the input box's answers, in turn
    // The Buyer file's bytes once Add finishes; "-" here would be compared as an empty file.
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("presets"); // what each input box offered

    // Exactly at the limit and one past it: the 81 y's must be refused and the 80 x's stored.
    const QString eighty(80, QLatin1Char('x'));
    const QString eightyOne(81, QLatin1Char('y'));
    QTest::newRow("a new file with the one line") << QByteArray("-") << QStringList{"Fast payment"}
                                                  << QByteArray("Fast payment\r\n") << QStringList{} << QStringList{""};
    QTest::newRow("appended to the end") << QByteArray("Great buyer\r\n") << QStringList{QString::fromUtf8("Très bien")}
                                         << QByteArray("Great buyer\r\nTr\xE8s bien\r\n") << QStringList{}
                                         << QStringList{""};
    // The refused answer comes back as the second box's preset, which is why presets lists
    // eightyOne after the empty first preset.
    QTest::newRow("81 refused and offered again, 80 stored")
        << QByteArray("-") << QStringList{eightyOne, eighty} << (eighty.toLatin1() + "\r\n")
        << QStringList{"Comments are limited to 80 characters!"} << QStringList{"", eightyOne};
    // U+4E00 has no byte in the code page, so the first answer fails the character check and is
    // likewise offered back as the next preset.
    QTest::newRow("a sign the file can't hold is refused, nothing lost")
        << QByteArray("A\r\n") << QStringList{QString::fromUtf8("Nice \u4E00"), QStringLiteral("Nice")}
        << QByteArray("A\r\nNice\r\n")
        << QStringList{"Comments can only hold characters of the Western (Windows-1252) character set!"}
        << QStringList{"", QString::fromUtf8("Nice \u4E00")};
    // An empty answer stands for a cancelled box: the file keeps its bytes and no message is
    // shown.
    QTest::newRow("cancel stores nothing") << QByteArray("A\r\n") << QStringList{""} << QByteArray("A\r\n")
                                           << QStringList{} << QStringList{""};
}

void TestFeedbackComments::addKeepsTheLimitAndSelectsTheFirstLine()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, answers);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, presets);

    Fixture f;
    if (before != "-")
        f.write(FeedbackComments::Buyer, before);
    // The category is opened first, and only then is the stored line set to 5, so the later check
    // for 0 proves that Add wrote the setting itself.
    f.comments.BuySell_Click(FeedbackComments::Buyer);
    Keys::Options::FeedbackBuyer.set(f.settings, 5);
    // Each input box gets the next answer (a message box in between leaves it).
    f.port.whileAsking = [&] { f.port.inputAnswer = answers.value(int(f.port.inputs.size()) - 1); };
    f.comments.AddFBCom_Click();

    QCOMPARE(f.bytes(FeedbackComments::Buyer), after == "-" ? QByteArray() : after);
    QCOMPARE(f.port.messages, messages);
    QStringList offered;
    for (const QString &input : std::as_const(f.port.inputs)) {
        // Each recorded box is title|prompt|preset; section(…, 2) keeps everything from the third
        // field on, so a preset holding '|' would stay whole.
        QVERIFY(input.startsWith(QLatin1String("Add comment|Enter Commment|")));
        offered.append(input.section(QLatin1Char('|'), 2));
    }
    QCOMPARE(offered, presets);
    // After a cancel there is no new list to check, so the selection asserts are skipped.
    if (answers.first().isEmpty())
        return;
    // The list is the file again, with its first line selected and stored as the last line.
    QCOMPARE(f.comments.lines(), FeedbackComments::readLines(f.file(FeedbackComments::Buyer)));
    QCOMPARE(f.comments.selected(), 0);
    // 0 rather than the 5 set before the add shows that Add wrote the new selection back to
    // FeedbackBuyer.
    QCOMPARE(Keys::Options::FeedbackBuyer.get(f.settings), 0);
}

void TestFeedbackComments::deleteRewritesTheFile()
{
    Fixture f;
    f.write(FeedbackComments::Seller, "one\r\ntwo\r\nthree\r\n");
    f.comments.BuySell_Click(FeedbackComments::Seller);
    // Selecting index 1 ("two") stores 1 as the Seller line, which the next compare confirms.
    f.comments.FBComments_Click(1);
    QCOMPARE(Keys::Options::FeedbackSeller.get(f.settings), 1);

    // answerYes is the port's reply to the confirm question; answering No must leave the file byte
    // for byte.
    f.port.answerYes = false;
    f.comments.DelFBCom_Click();
    QCOMPARE(f.port.questions, QStringList{"Remove Comment|Remove this Comment?"});
    QCOMPARE(f.bytes(FeedbackComments::Seller), QByteArray("one\r\ntwo\r\nthree\r\n"));

    f.port.answerYes = true;
    f.comments.DelFBCom_Click();
    QCOMPARE(f.bytes(FeedbackComments::Seller), QByteArray("one\r\nthree\r\n"));
    // With "two" gone, the selection falls back to index 0.
    QCOMPARE(f.comments.selected(), 0);
    // Two more confirmed deletes remove "one" and "three".
    f.comments.DelFBCom_Click();
    f.comments.DelFBCom_Click();
    // The last line gone: the file is still there, empty.
    QVERIFY(QFile::exists(f.file(FeedbackComments::Seller)));
    QCOMPARE(f.bytes(FeedbackComments::Seller), QByteArray());
    QVERIFY(f.comments.lines().isEmpty());
    // An empty list asks nothing.
    const qsizetype asked = f.port.questions.size();
    // Any confirm prompt here would grow questions by one past the count taken before.
    f.comments.DelFBCom_Click();
    QCOMPARE(f.port.questions.size(), asked);
}

void TestFeedbackComments::openingShowsTheStoredCategoryAndLine_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<int>("storedLine");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("categoryStored");

    QTest::newRow("seller list, its line") << 1 << true << 1 << 1 << true;
    QTest::newRow("buyer list, its line") << 0 << true << 2 << 2 << true;
    QTest::newRow("a line beyond the list: none selected, category stored") << 1 << true << 7 << -1 << true;
    // Without a file, BuySellIndex stays unstored; isStored tells this apart from a stored
    // default.
    QTest::newRow("no file: empty list, nothing stored") << 1 << false << 1 << -1 << false;
}

void TestFeedbackComments::openingShowsTheStoredCategoryAndLine()
{
    QFETCH(int, category);
    QFETCH(bool, fileThere);
    QFETCH(int, storedLine);
    QFETCH(int, selected);
    QFETCH(bool, categoryStored);

    Fixture f;
    if (fileThere)
        f.write(category, "a\r\nb\r\nc\r\n");
    (category ? Keys::Options::FeedbackSeller : Keys::Options::FeedbackBuyer).set(f.settings, storedLine);

    f.comments.BuySell_Click(category);
    QCOMPARE(f.comments.category(), category);
    QCOMPARE(f.comments.lines().size(), fileThere ? 3 : 0);
    QCOMPARE(f.comments.selected(), selected);
    // isStored checks that the key was written at all, not only its value.
    QCOMPARE(Keys::Options::BuySellIndex.isStored(f.settings), categoryStored);
    if (categoryStored)
        QCOMPARE(f.comments.storedCategory(), category);
    // The stored line is left as it was.
    QCOMPARE((category ? Keys::Options::FeedbackSeller : Keys::Options::FeedbackBuyer).get(f.settings), storedLine);
}

void TestFeedbackComments::aFailedSaveKeepsTheFile()
{
    Fixture f;
    const QByteArray before = "kept one\r\nkept two\r\n";
    f.write(FeedbackComments::Buyer, before);
    f.comments.BuySell_Click(FeedbackComments::Buyer);
    // 60 characters are within the 80 limit, so Add passes its checks and reaches the write; only
    // the file-size limit can stop it.
    f.port.inputAnswer = QString(60, QLatin1Char('z'));

    // Room for a few bytes only: the new file can't be written whole.
    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // Past RLIMIT_FSIZE the kernel raises SIGXFSZ, which would end the test process, so it is
    // ignored and the write fails with an error instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // before alone is 20 bytes, and the rewrite needs 20 plus 62 for the new line and CR LF, so a
    // 16-byte cap can't hold either file.
    small.rlim_cur = 16;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    f.comments.AddFBCom_Click();
    // The delete runs under the same cap, and after both calls messages must number two, the first
    // being the Add's save error.
    f.comments.DelFBCom_Click();
    // Both limits are restored before any QCOMPARE, since a failing compare returns early and
    // would leave the process capped.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(f.bytes(FeedbackComments::Buyer), before);
    // The list still shows the file's two lines, so the failed Add changed neither the file nor
    // the list shown.
    QCOMPARE(f.comments.lines(), (QStringList{"kept one", "kept two"}));
    QCOMPARE(f.port.messages.size(), 2);
    QVERIFY(f.port.messages.first().startsWith(QLatin1String("Error! Can't Save BuyerComments.txt")));
}

QTEST_GUILESS_MAIN(TestFeedbackComments)
#include "tst_feedbackcomments.moc"
