// The key table: each key read and written through its declaration, in its own form, with the default its
// readers get; the readers that the table gives a default of their own.
#include "common/IniFile.h"
#include "common/SettingKeys.h"

#include <QTemporaryDir>
#include <QTest>

class TestSettingKeys : public QObject
{
    Q_OBJECT
private slots:
    // init builds a fresh IniFile before each slot, and cleanup deletes its file after, so no
    // stored key carries over from one test to the next.
    void init() { m_settings = std::make_unique<IniFile>(m_dir.filePath(QStringLiteral("QLRev12.ini"))); }
    void cleanup() { QFile::remove(m_dir.filePath(QStringLiteral("QLRev12.ini"))); }

    void storedTextPerForm();
    void readingStoredTexts_data();
    void readingStoredTexts();
    void missingKeysGiveTheirDefaults();
    void readersWithTheirOwnDefault();
    void namesIgnoreLetterCase();
    void keyedSectionsAndMemberSections();
    void settingNames_data();
    void settingNames();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<IniFile> m_settings;
};

void TestSettingKeys::storedTextPerForm()
{
    IniFile &s = *m_settings;
    // Booleans in the Options section are stored as "1" or "0", numbers in decimal, and a Colour
    // as its integer value.
    Keys::Options::AdultLogin.set(s, true);
    Keys::Options::ConnectTime.set(s, 12);
    Keys::Options::ColorOutBid.set(s, Colour{255});
    Keys::Debug::HTTP.set(s, true);
    Keys::Debug::IFN.set(s, false);
    Keys::Options::LastUser.set(s, QStringLiteral("bob"));
    // Keys::Users[name] declares a key named by the user inside the Users section, and the
    // Secret's text is stored unchanged.
    Keys::Users[QStringLiteral("bob")].set(s, Secret{QStringLiteral("QLP1:abc")});

    QCOMPARE(s.value(QStringLiteral("Options"), QStringLiteral("AdultLogin")), QStringLiteral("1"));
    QCOMPARE(s.value(QStringLiteral("Options"), QStringLiteral("ConnectTime")), QStringLiteral("12"));
    QCOMPARE(s.value(QStringLiteral("Options"), QStringLiteral("ColorOutBid")), QStringLiteral("255"));
    // The debug switches keep their "True"/"False" form.
    QCOMPARE(s.value(QStringLiteral("Debug"), QStringLiteral("HTTP")), QStringLiteral("True"));
    QCOMPARE(s.value(QStringLiteral("Debug"), QStringLiteral("IFN")), QStringLiteral("False"));
    QCOMPARE(s.value(QStringLiteral("Options"), QStringLiteral("LastUser")), QStringLiteral("bob"));
    QCOMPARE(s.value(QStringLiteral("Users"), QStringLiteral("bob")), QStringLiteral("QLP1:abc"));
}

void TestSettingKeys::readingStoredTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("flag");    // -1: no value (the reader's step is skipped)
    QTest::addColumn<qint64>("number"); // -1: no value
    QTest::addColumn<qint64>("colour"); // -1: no value
    // The flag reader takes "1", "0", "True" and "false" in any letter case, and any other number
    // reads as true, so "7", "12.5", "16777216" and "-1" all give 1. Only "abc" and the empty text
    // give no value.
    QTest::newRow("1") << "1" << 1 << qint64(1) << qint64(1);
    QTest::newRow("0") << "0" << 0 << qint64(0) << qint64(0);
    QTest::newRow("True") << "True" << 1 << qint64(-1) << qint64(-1);
    QTest::newRow("false") << "false" << 0 << qint64(-1) << qint64(-1);
    QTest::newRow("blanks around") << " 7 " << 1 << qint64(7) << qint64(7);
    // The number reader trims blanks and rounds halves to even, so 12.5 gives 12 and 12.6 gives
    // 13. It does not read "True" as a number.
    QTest::newRow("decimals, half to even") << "12.5" << 1 << qint64(12) << qint64(-1);
    QTest::newRow("decimals up") << "12.6" << 1 << qint64(13) << qint64(-1);
    QTest::newRow("not a number") << "abc" << -1 << qint64(-1) << qint64(-1);
    QTest::newRow("empty") << "" << -1 << qint64(-1) << qint64(-1);
    // The colour reader takes only whole numbers from 0 up to 16777215. Decimals, negatives and
    // 16777216 give no value.
    QTest::newRow("largest colour") << "16777215" << 1 << qint64(16777215) << qint64(16777215);
    QTest::newRow("colour out of range") << "16777216" << 1 << qint64(16777216) << qint64(-1);
    QTest::newRow("negative colour") << "-1" << 1 << qint64(-1) << qint64(-1);
}

void TestSettingKeys::readingStoredTexts()
{
    QFETCH(QString, text);
    QFETCH(int, flag);
    QFETCH(qint64, number);
    QFETCH(qint64, colour);
    IniFile &s = *m_settings;
    // The same text goes under three keys of three forms, so one row checks each reader.
    for (const char *key : {"Taskbar", "MaxAttempts", "ColorBid"})
        s.setValue(QStringLiteral("Options"), QLatin1String(key), text);

    const auto b = Keys::Options::Taskbar.read(s);
    QCOMPARE(b ? int(*b) : -1, flag);
    const auto n = Keys::Options::MaxAttempts.read(s);
    QCOMPARE(n.value_or(-1), number);
    const auto c = Keys::Options::ColorBid.read(s);
    QCOMPARE(c ? qint64(c->value) : -1, colour);
    // get() falls back to the declared default where read() gives nothing.
    QCOMPARE(Keys::Options::MaxAttempts.get(s), n.value_or(3));
    QCOMPARE(Keys::Options::ColorBid.get(s).value, c ? c->value : 65535u);
}

void TestSettingKeys::missingKeysGiveTheirDefaults()
{
    const IniFile &s = *m_settings;
    // With nothing stored, get() returns the declared default of each key.
    QCOMPARE(Keys::Options::ConnectTime.get(s), qint64(5));
    QCOMPARE(Keys::Options::HangupTime.get(s), qint64(2));
    QCOMPARE(Keys::Options::RetryDialTime.get(s), qint64(30));
    QCOMPARE(Keys::Options::MaxAttempts.get(s), qint64(3));
    QCOMPARE(Keys::Options::LastBidTime.get(s), qint64(15));
    QCOMPARE(Keys::Options::NormalWidth.get(s), qint64(10000));
    QCOMPARE(Keys::Options::NormalHeight.get(s), qint64(5100));
    QCOMPARE(Keys::Options::ColorGrid.get(s).value, 16777215u);
    QCOMPARE(Keys::Options::ColorVal.get(s).value, 33023u);
    QCOMPARE(Keys::Options::ChkUpdates.get(s), true);
    QCOMPARE(Keys::Locale::ShowSecs.get(s), true);
    QCOMPARE(Keys::Locale::Day.get(s), QStringLiteral("Day"));
    QCOMPARE(Keys::Locale::Currency.get(s), QStringLiteral("US"));
    // These Remote keys are text keys, so their defaults are strings even when they look like
    // numbers.
    QCOMPARE(Keys::Remote::ActPOP3Port.get(s), QStringLiteral("110"));
    QCOMPARE(Keys::Remote::ActSMTPPort.get(s), QStringLiteral("25"));
    QCOMPARE(Keys::Remote::EmailChkInterval.get(s), QStringLiteral("20"));
    QCOMPARE(Keys::Remote::AuthReq.get(s), true);
    QCOMPARE(Keys::Options::VerChkTime.get(s), QStringLiteral("1"));
    // A sound event's file is the event's own name.
    QCOMPARE(Keys::Sounds::of(QStringLiteral("Win")).get(s), QStringLiteral("Win"));
    // Seven sound events are declared.
    QCOMPARE(Keys::Sounds::events().size(), qsizetype(7));
    // Missing text reads as the default's text, so it reads back as the default.
    QCOMPARE(Keys::Options::MaxAttempts.text(s), QStringLiteral("3"));
    // text() reports the default without writing it, so the key still counts as not stored.
    QVERIFY(!Keys::Options::MaxAttempts.isStored(s));
}

void TestSettingKeys::readersWithTheirOwnDefault()
{
    IniFile &s = *m_settings;
    // A missing Sound key: sound requests play nothing, the start-up's icon shows on.
    QCOMPARE(Keys::Options::Sound.get(s), false);
    QCOMPARE(Keys::Options::SoundIconAtStartUp.get(s), true);
    // A missing BidsPendWarning: no question on exit, ticked in the Setup dialog.
    QCOMPARE(Keys::Options::BidsPendWarning.get(s), false);
    QCOMPARE(Keys::Options::BidsPendWarningInSetup.get(s), true);
    QCOMPARE(Keys::Options::Refresh.get(s), qint64(0));
    QCOMPARE(Keys::Options::RefreshInSetup.get(s), qint64(60));
    QCOMPARE(Keys::Options::AutoComment.get(s), false);
    QCOMPARE(Keys::Options::AutoCommentInCommentWindow.get(s), true);
    // Once stored, every reader sees the stored value.
    Keys::Options::Sound.set(s, false);
    QCOMPARE(Keys::Options::SoundIconAtStartUp.get(s), false);
    Keys::Options::BidsPendWarning.set(s, true);
    QCOMPARE(Keys::Options::BidsPendWarning.get(s), true);
}

void TestSettingKeys::namesIgnoreLetterCase()
{
    IniFile &s = *m_settings;
    // A section and key written in other letter case are still found through the declared key.
    s.setValue(QStringLiteral("OPTIONS"), QStringLiteral("connecttime"), QStringLiteral("9"));
    QCOMPARE(Keys::Options::ConnectTime.get(s), qint64(9));
    // A keyed entry written as "abc" is found under "ABC".
    Keys::LogIn[QStringLiteral("abc")].set(s, true);
    QCOMPARE(Keys::LogIn[QStringLiteral("ABC")].get(s), true);
}

void TestSettingKeys::keyedSectionsAndMemberSections()
{
    IniFile &s = *m_settings;
    // Email(2) names the key "Email2", and .of(name) puts it in a section named after the member.
    Keys::Member::Email(2).of(QStringLiteral("bob")).set(s, QStringLiteral("bob@example.org"));
    Keys::Member::EmailEn(2).of(QStringLiteral("bob")).set(s, true);
    QCOMPARE(s.value(QStringLiteral("bob"), QStringLiteral("Email2")), QStringLiteral("bob@example.org"));
    QCOMPARE(s.value(QStringLiteral("bob"), QStringLiteral("EmailEn2")), QStringLiteral("1"));
    // A member key that was never stored reads as its default, false.
    QCOMPARE(Keys::Member::EmailVer(0).of(QStringLiteral("bob")).get(s), false);
    Keys::Categories[QStringLiteral("General")].set(s, true);
    QCOMPARE(s.value(QStringLiteral("Categories"), QStringLiteral("General")), QStringLiteral("1"));
    // remove() returns true when the key is present, and deletes it from the file.
    QVERIFY(Keys::Categories[QStringLiteral("General")].remove(s));
    QVERIFY(!s.contains(QStringLiteral("Categories"), QStringLiteral("General")));
}

void TestSettingKeys::settingNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("allowed");
    // nameProblem returns an empty text for an acceptable name. It returns a problem for a line
    // break, '=', brackets, a leading ';', a trailing blank, or a character outside the code page.
    QTest::newRow("plain") << "bob_the-bidder.1" << true;
    QTest::newRow("line break") << "bob\r\nx" << false;
    QTest::newRow("equals") << "a=b" << false;
    QTest::newRow("bracket") << "[bob]" << false;
    QTest::newRow("leading semicolon") << ";bob" << false;
    QTest::newRow("trailing blank") << "bob " << false;
    QTest::newRow("outside the code page") << QString::fromUtf8("bob\u4e2d") << false;
}

void TestSettingKeys::settingNames()
{
    QFETCH(QString, name);
    QFETCH(bool, allowed);
    // A name is allowed exactly when nameProblem finds nothing to report.
    QCOMPARE(SettingText::nameProblem(name).isEmpty(), allowed);
}

QTEST_GUILESS_MAIN(TestSettingKeys)
#include "tst_settingkeys.moc"
