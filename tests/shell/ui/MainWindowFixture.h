#pragma once
// A main window over a prepared profile in a temporary folder: time zone UTC, English locale, the
// program clock at a fixed instant; helpers to answer message boxes and read the operation log.
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "core/AuctionItem.h"
#include "engine/ui/BidForm.h"
#include "engine/Scheduler.h"
#include "shell/AppCore.h"
#include "shell/Sounds.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/Toolbar.h"
#include "support/ItemBuilder.h"
#include "support/OpLogLines.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <memory>
#include <optional>
#include <time.h>

namespace fixture {

// 2024-03-05 12:00:00 UTC.
inline constexpr qint64 kNowMs = 1709640000000LL;

inline QString endText(qint64 s)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(kNowMs + s * 1000, QTimeZone::utc());
    return QLocale::c().toString(t, QStringLiteral("MMM-dd-yy  hh:mm:ss"));
}

inline AuctionItem item(const QString &number, const QString &category)
{
    // Change and notify flags stay empty here, unlike an added item's.
    return ItemBuilder(number)
        .title(QStringLiteral("Title ") + number)
        .endTime(endText(3 * 3600))
        .curBid(QStringLiteral("US 10.00"))
        .numBids(QStringLiteral("1"))
        .category(category)
        .itemUserID(QStringLiteral("bob"))
        .changeFlags(QString())
        .notifyFlags(QString());
}

// Answers the next modal message box with a button and remembers what it said.
class BoxAnswerer : public QObject
{
public:
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    int seen = 0;
    void arm(QMessageBox::StandardButton button) { poll(button, 300); }

private:
    void poll(QMessageBox::StandardButton button, int tries)
    {
        QTimer::singleShot(10, this, [this, button, tries] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                text = box->text();
                icon = box->icon();
                buttons = box->standardButtons();
                defaultButton = box->standardButton(box->defaultButton());
                ++seen;
                box->button(button)->click();
            } else if (tries > 0) {
                poll(button, tries - 1);
            }
        });
    }
};

// Opens Bid Setup from the window's toolbar, closes it again and tells whether its "Send Email
// Notification" box could be ticked (nothing when the dialog did not open).
inline std::optional<bool> bidSetupMailBoxEnabled(MainWindow &window)
{
    std::optional<bool> enabled;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *form = qobject_cast<BidForm *>(QApplication::activeModalWidget())) {
            if (const auto *box = form->findChild<QCheckBox *>(QStringLiteral("chkEmailOpt")))
                enabled = box->isEnabled();
            form->close();
        }
    });
    poll.start();
    window.toolbar()->button(QStringLiteral("BidSetup"))->trigger();
    poll.stop();
    return enabled;
}

struct SilentOutput : SoundOutput
{
    QStringList played;
    void play(const QString &path, std::function<void()> done) override
    {
        played.append(QFileInfo(path).completeBaseName());
        done();
    }
    void beep() override {}
};

inline int px(qint64 twips, double dpi)
{
    return qRound(double(twips) * dpi / 1440.0);
}

inline void useUtcAndEnglish()
{
    qputenv("TZ", "UTC");
    tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// The profile, the program's parts over it and the window.
struct WindowFixture
{
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<AppCore> core;
    std::unique_ptr<MainWindow> window;

    bool init()
    {
        dir = std::make_unique<QTemporaryDir>();
        if (!dir->isValid())
            return false;
        makeCore();
        return true;
    }
    void cleanup()
    {
        window.reset();
        core.reset();
        dir.reset();
    }
    void makeCore()
    {
        const Paths paths = Paths::forHome(dir->path());
        paths.ensure();
        core = std::make_unique<AppCore>(paths, std::make_unique<ManualClock>(kNowMs));
    }
    // Builds the window and runs its load; the timers are stopped so the test drives the ticks.
    bool load()
    {
        window = std::make_unique<MainWindow>(*core);
        window->Form_Load();
        window->displayTime().stop();
        core->scheduler().stop();
        return QTest::qWaitForWindowExposed(window.get());
    }
    IniFile &settings() { return core->settings(); }
    QString logPath() const { return core->paths().data(QStringLiteral("OperationLog.txt")); }
    double dpiX() const { return window->screen()->logicalDotsPerInchX(); }
    double dpiY() const { return window->screen()->logicalDotsPerInchY(); }
};

} // namespace fixture
