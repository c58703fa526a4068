/*
 * Feeds FeedbackPage::ParseTransactions hand-built HTML and flattens each FeedbackTransaction to
 * user|item|transaction id|item name for comparison, checking as well that each comes back with
 * type "none" and an empty comment. The helper fields() writes one set of hidden inputs under
 * suffix n, and itemLink() writes one item link; rows join these, or write raw tags, to probe
 * quoting, letter case, the end of the list and the item-name lookup. The last slot checks how
 * GetText moves its position and what saysNoItems matches.
 */
#include "feedback/FeedbackTransactions.h"

#include <QTest>

// The "leave feedback" page read into transactions: field sets from suffix 0 upward, ending at the
// first incomplete one; values quoted or not; item names from the item link.
class TestFeedbackTransactions : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void getTextMovesToTheClosingMark();
};

namespace {
// One field set as the site writes it, with an item link naming the item.
QString fields(int n, const QString &user, const QString &item, const QString &tid)
{
    // All three names share this suffix; a set counts only when ouser, i and transactid all carry
    // the same number.
    const QString k = QString::number(n);
    return QStringLiteral("<input type=\"hidden\" name=\"ouser%1\" value=\"%2\">"
                          "<input type=\"hidden\" name=\"i%1\" value=\"%3\">"
                          "<input type=\"hidden\" name=\"transactid%1\" value=\"%4\">\r\n")
        .arg(k, user, item, tid);
}
QString itemLink(const QString &item, const QString &name)
{
    // The name is read from a link carrying item= and the number, taking the link text up to the
    // next tag.
    return QStringLiteral("<a href=\"http://cgi.ebay.com/ws/eBayISAPI.dll?ViewItem&item=%1\">%2</a>\r\n").arg(item, name);
}
} // namespace

void TestFeedbackTransactions::parse_data()
{
    QTest::addColumn<QString>("page");
    // Each transaction as "user|item|transaction id|item name".
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("two complete sets, names from their links")
        << fields(0, "sam", "1111", "501") + itemLink("1111", "Brass Lamp") + fields(1, "ann", "2222", "502")
               + itemLink("2222", "Oak Chair")
        << QStringList{"sam|1111|501|Brass Lamp", "ann|2222|502|Oak Chair"};
    // Set 1 has only ouser1, so parsing stops after set 0, which gets "No Item Name" because no
    // link names 1111.
    QTest::newRow("the list ends at the first incomplete set")
        << fields(0, "sam", "1111", "501") + QStringLiteral("<input name=\"ouser1\" value=\"ann\">")
        << QStringList{"sam|1111|501|No Item Name"};
    // In "value=  def  " the unquoted value runs up to '>' and is trimmed to def; blanks round '='
    // in the first tag are skipped too.
    QTest::newRow("blanks round '=', an unquoted value up to '>', trimmed")
        << QStringLiteral("<input name=\"ouser0\" value = \"abc\"><input name=\"i0\" value=7><input "
                          "name=\"transactid0\" value=8>"
                          "<input name=\"ouser1\" value=  def  ><input name=\"i1\" value=\"9\"><input "
                          "name=\"transactid1\" value=\"10\">")
        << QStringList{"abc|7|8|No Item Name", "def|9|10|No Item Name"};
    QTest::newRow("field names in any letter case")
        << QStringLiteral("<INPUT NAME=\"OUSER0\" VALUE=\"sam\"><INPUT NAME=\"I0\" VALUE=\"31\"><INPUT "
                          "NAME=\"TransactId0\" VALUE=\"32\">")
        << QStringList{"sam|31|32|No Item Name"};
    // 1111 appears bare and in a link without item=, and neither one counts as the item's link.
    QTest::newRow("a number only as a bare number has no name")
        << fields(0, "sam", "1111", "501") + QStringLiteral("<td>1111</td><a href=\"?x=1111\">Lamp</a>")
        << QStringList{"sam|1111|501|No Item Name"};
    // CR LF pairs and tabs are removed without a replacement, so "Brass", CR LF, tab, "Lamp" joins
    // into BrassLamp, while the double blank stays.
    QTest::newRow("a name over lines: CR LF pairs and tabs go, blanks stay")
        << fields(0, "sam", "1111", "501") + itemLink("1111", "Brass\r\n\tLamp  with\tshade")
        << QStringList{"sam|1111|501|BrassLamp  withshade"};
    // The bare 1111 comes before the fields; the name is still taken from the link after
    // item=1111.
    QTest::newRow("the name is the first hit after item=, not an earlier bare one")
        << QStringLiteral("<p>1111</p>") + fields(0, "sam", "1111", "501") + itemLink("1111", "Lamp")
        << QStringList{"sam|1111|501|Lamp"};
    // "none" has no digits, so set 0 is dropped even though ouser0 is present, and the list is
    // empty.
    QTest::newRow("an item value without digits ends the list")
        << QStringLiteral("<input name=\"ouser0\" value=\"sam\"><input name=\"i0\" value=\"none\">")
        << QStringList{};
    QTest::newRow("no fields") << QStringLiteral("<html><body>Leave Feedback</body></html>") << QStringList{};
}

void TestFeedbackTransactions::parse()
{
    QFETCH(QString, page);
    QFETCH(QStringList, expected);
    QStringList got;
    for (const FeedbackTransaction &t : FeedbackPage::ParseTransactions(page)) {
        got.append(t.otherUser + '|' + t.itemNumber + '|' + t.transactionId + '|' + t.itemName);
        // A fresh transaction carries no mark and no comment.
        QCOMPARE(t.type, QStringLiteral("none"));
        QVERIFY(t.comment.isEmpty());
    }
    QCOMPARE(got, expected);
}

void TestFeedbackTransactions::getTextMovesToTheClosingMark()
{
    const QString page = QStringLiteral("x<b>one</b><i>two");
    qsizetype pos = 0;
    // GetText skips past the first '>' from pos, returns the text up to the next '<' and leaves
    // pos on that '<'.
    QCOMPARE(FeedbackPage::GetText(page, pos), QStringLiteral("one"));
    QCOMPARE(pos, page.indexOf(QLatin1String("</b>")));
    // No "<" after the text: nothing, and the position stays.
    pos = page.indexOf(QLatin1String("<i>")) + 1;
    // From the 'i' of "<i>" the text "two" has no '<' after it, so nothing is returned and pos is
    // left where it was.
    QCOMPARE(FeedbackPage::GetText(page, pos), QString());
    QCOMPARE(pos, page.indexOf(QLatin1String("<i>")) + 1);
    // The exact phrase "no item(s) found" matches; a capitalised wording without "(s)" does not.
    QVERIFY(FeedbackPage::saysNoItems(QStringLiteral("<p>no item(s) found</p>")));
    QVERIFY(!FeedbackPage::saysNoItems(QStringLiteral("<p>No Items Found</p>")));
}

QTEST_GUILESS_MAIN(TestFeedbackTransactions)
#include "tst_feedbacktransactions.moc"
