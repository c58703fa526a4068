#include "shell/ui/BrowserWindow.h"

#include "common/FileWrite.h"
#include "common/Wait.h"
#include "common/WindowPort.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QStatusBar>
#include <QSysInfo>
#include <QUrl>
#include <QVariant>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>

namespace {
// Every input named coitem (any case) whose box is ticked now, with its value.
const QString CheckedBoxesScript = QStringLiteral(
    "(function() {"
    "  var out = [];"
    "  var inputs = document.getElementsByTagName('input');"
    "  for (var i = 0; i < inputs.length; ++i) {"
    "    var e = inputs[i];"
    "    if ((e.getAttribute('name') || '').toLowerCase() === 'coitem' && e.checked) out.push(String(e.value));"
    "  }"
    "  return out;"
    "})()");
// A page from a local file (an archived item page or bid answer, a page the user picked, an export)
// came from the site or from anyone, and sits beside the profile's secrets: its scripts do not run.
// Pages of the web keep theirs (the group add reads the listing page's live state through them).
void allowScriptsFor(QWebEngineSettings *settings, const QUrl &url)
{
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, !url.isLocalFile());
}

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The window's page: the rule above is applied to every page it goes to, not only the first; and a
// local page's way to the web is the desktop's browser.
class BrowserPage : public QWebEnginePage
{
public:
    BrowserPage(Browser &desktop, QWebEngineProfile *profile, QObject *parent)
        : QWebEnginePage(profile, parent), m_desktop(desktop)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        // The program's own loads, and the window's history, go where they were asked to.
        const bool fromProgram = type == NavigationTypeTyped || type == NavigationTypeBackForward
                                 || type == NavigationTypeReload;
        if (this->url().isLocalFile() && !url.isLocalFile() && !fromProgram) {
            // Only a link the user clicked is followed, and only in the desktop's browser: it gets the
            // address and nothing else (no cookie, no form, no referrer of the profile's file).
            if (type == NavigationTypeLinkClicked && isWebAddress(url))
                m_desktop.openDesktopBrowser(url.toString(QUrl::FullyEncoded));
            return false;
        }
        if (isMainFrame)
            allowScriptsFor(settings(), url);
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }

private:
    Browser &m_desktop;
};

// The window draws through OpenGL, whose compiled shaders Qt keeps in the user's cache folder
// (~/.cache/qtshadercache-<abi>, or below the program's own cache folder where that can't be written),
// making the folders with the umask's modes. Made here first, they are the user's alone whatever the
// umask; a folder that is there already is left as it is.
void makeShaderCacheFolderPrivate()
{
    static const bool made = [] {
        const QString folder = QStringLiteral("/qtshadercache-") + QSysInfo::buildAbi();
        const QString shared = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (!shared.isEmpty() && makePrivateFolder(shared + folder) && QFileInfo(shared + folder).isWritable())
            return true;
        return makePrivateFolder(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + folder);
    }();
    (void)made;
}
} // namespace

BrowserWindow::BrowserWindow(Browser &desktop, QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quillon II"));
    makeShaderCacheFolderPrivate();
    m_view = new QWebEngineView(this);
    m_view->setPage(new BrowserPage(desktop, QWebEngineProfile::defaultProfile(), m_view));
    // No page reaches local files, nor does a local page reach the web (no beacon, no request that
    // carries what it holds): whatever a page holds stays in the window.
    QWebEngineSettings *settings = m_view->page()->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    setCentralWidget(m_view);
    resize(900, 700);
    connect(m_view, &QWebEngineView::loadStarted, this, [this] { m_loading = true; });
    connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
        m_loading = false;
        emit loadFinished(ok);
    });
    connect(m_view, &QWebEngineView::titleChanged, this, &QWidget::setWindowTitle);
    // Every window hears every download of the shared profile; each takes its own page's.
    connect(m_view->page()->profile(), &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest *download) {
                if (download->page() == m_view->page())
                    saveDownload(download);
            });
}

void BrowserWindow::saveDownload(QWebEngineDownloadRequest *download)
{
    // A file the page offers (a program set-up, say) is saved where the user says, as a browser would.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save File"),
                                                      QDir(folder).filePath(download->suggestedFileName()));
    if (path.isEmpty()) {
        download->cancel();
        return;
    }
    const QFileInfo target(path);
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    statusBar()->showMessage(QStringLiteral("Downloading ") + target.fileName() + QStringLiteral("...."));
    connect(download, &QWebEngineDownloadRequest::stateChanged, this,
            [this, download, path](QWebEngineDownloadRequest::DownloadState state) {
                if (state == QWebEngineDownloadRequest::DownloadCompleted)
                    statusBar()->showMessage(QStringLiteral("Download Complete: ") + QDir::toNativeSeparators(path));
                else if (state == QWebEngineDownloadRequest::DownloadInterrupted)
                    statusBar()->showMessage(QStringLiteral("Download Failed: ") + download->interruptReasonString());
                else if (state == QWebEngineDownloadRequest::DownloadCancelled)
                    statusBar()->showMessage(QStringLiteral("Download Cancelled"));
            });
    download->accept();
}

void BrowserWindow::openUrl(const QString &url)
{
    m_requested = url;
    m_loading = true;
    const QUrl address(url);
    allowScriptsFor(m_view->page()->settings(), address);
    m_view->load(address);
    show();
    raise();
    activateWindow();
}

QCoro::Task<QStringList> BrowserWindow::checkedItemBoxes(int timeoutMs)
{
    struct Answer
    {
        bool done = false;
        QStringList values;
    };
    auto answer = std::make_shared<Answer>();
    m_view->page()->runJavaScript(CheckedBoxesScript, [answer](const QVariant &result) {
        answer->values = result.toStringList();
        answer->done = true;
    });
    const QPointer<BrowserWindow> self(this);
    const auto answered = [answer] { return answer->done; };
    co_await waitUntil(timeoutMs, answered);
    if (!self)
        co_return QStringList();
    co_return answer->values;
}
