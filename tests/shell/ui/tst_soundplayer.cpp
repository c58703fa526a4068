// Sounds on a system without a player program: said once, and the caller's wait still ends.
#include "shell/ui/SoundPlayer.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

class TestSoundPlayer : public QObject
{
    Q_OBJECT
private slots:
    void withoutAPlayerSaidOnce();
};

void TestSoundPlayer::withoutAPlayerSaidOnce()
{
    // A PATH that holds no player program.
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(empty.path()));
    SoundPlayer player;
    qputenv("PATH", path);
    QVERIFY(player.program().isEmpty());

    int notices = 0;
    player.setMissingPlayerNotice([&] { ++notices; });
    int done = 0;
    player.play(QStringLiteral("Win.wav"), [&] { ++done; });
    player.play(QStringLiteral("Lose.wav"), [&] { ++done; });
    QCOMPARE(notices, 1);
    QCOMPARE(done, 2);
    QVERIFY(SoundPlayer::MissingPlayerText.contains(QStringLiteral("paplay")));
}

QTEST_MAIN(TestSoundPlayer)
#include "tst_soundplayer.moc"
