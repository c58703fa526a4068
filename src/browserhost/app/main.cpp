// The browser's companion host: the browser starts it for each "Add Auction Item - Quillon" and talks to
// it over standard input and output (see browserhost/NativeMessaging.h).
#include "browserhost/HostSession.h"
#include "browserhost/MainProgram.h"
#include "common/InstanceSocket.h"
#include "common/Paths.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <csignal>
#include <memory>

namespace {
// How long a hand-over left on the clipboard is kept there when nothing takes it (the clipboard lives in
// its owner on X11, unless a clipboard manager takes it over when the host ends).
constexpr int ClipboardKeepMs = 60000;

bool haveDisplay()
{
    return qEnvironmentVariableIsSet("DISPLAY");
}
} // namespace

int main(int argc, char **argv)
{
    // A browser that has gone away must not end the host in the middle of a hand-over.
    std::signal(SIGPIPE, SIG_IGN);
    // The clipboard is an X11 one (a window-less program can't own a Wayland clipboard). Without a
    // display there is none; the socket hand-over works all the same. A display that can't be reached
    // must not end the host: the platform falls back to one without a clipboard.
    bool gui = haveDisplay();
    if (gui && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
    std::unique_ptr<QCoreApplication> app = gui ? std::make_unique<QGuiApplication>(argc, argv)
                                                : std::make_unique<QCoreApplication>(argc, argv);
    gui = gui && QGuiApplication::platformName() == QLatin1String("xcb");
    QCoreApplication::setApplicationName(QStringLiteral("quillon-browserhost"));

    // The browser's arguments (its extension's origin) never choose the profile: the environment does,
    // as it does for the program itself.
    const Paths paths = Paths::fromEnvironment({});
    MainProgram::Clipboard clipboard;
    if (gui) {
        clipboard = [](const QString &text) {
            QClipboard *board = QGuiApplication::clipboard();
            if (!board)
                return false;
            board->setText(text);
            return true;
        };
    }
    MainProgram program(InstanceSocket::socketPath(paths),
                        MainProgram::installedProgram(QCoreApplication::applicationDirPath()), clipboard);
    HostSession session(program, 0, 1);

    QObject::connect(&session, &HostSession::finished, app.get(), [&](int code) {
        if (gui && program.lastDelivery() == MainProgram::Delivery::OnClipboard) {
            // Stay the clipboard's owner until the program (or anything else) takes it, for a while.
            QClipboard *board = QGuiApplication::clipboard();
            QObject::connect(board, &QClipboard::changed, app.get(), [board, code](QClipboard::Mode mode) {
                if (mode == QClipboard::Clipboard && !board->ownsClipboard())
                    QCoreApplication::exit(code);
            });
            QTimer::singleShot(ClipboardKeepMs, app.get(), [code] { QCoreApplication::exit(code); });
            return;
        }
        QCoreApplication::exit(code);
    });
    return app->exec();
}
