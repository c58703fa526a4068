#pragma once
#include <QCoro/QCoroTask>
#include <QMainWindow>
#include <QStringList>

class Browser;
class QWebEngineDownloadRequest;
class QWebEngineView;

// The program's own browser window (Qt WebEngine): site pages the program opens for the user, and the
// page the group add reads. What the user ticked on a listing page is read from the live page, not from
// its markup: a box ticked after the page loaded exists only in the page's state.
//
// A page from a local file (a saved item page, a bid answer) reaches nothing: a web link clicked on it
// opens in the desktop's browser (desktop.openDesktopBrowser), where none of the program's profile
// goes with it, and the window stays on the local page; nothing else such a page asks for (a refresh,
// a form, a frame) is followed to the web.
class BrowserWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit BrowserWindow(Browser &desktop, QWidget *parent = nullptr);

    // Shows the window with a page.
    void openUrl(const QString &url);
    // The address the window was last asked to show.
    QString requestedUrl() const { return m_requested; }
    // The page has finished loading (or failed to).
    bool isLoading() const { return m_loading; }
    QWebEngineView *view() const { return m_view; }

    // The values of the ticked "coitem" boxes of the page shown, in page order (letter case of the
    // name ignored); empty when no page is shown or it can't be read within timeoutMs.
    QCoro::Task<QStringList> checkedItemBoxes(int timeoutMs = 10000);

signals:
    void loadFinished(bool ok);

private:
    void saveDownload(QWebEngineDownloadRequest *download);

    QWebEngineView *m_view = nullptr;
    QString m_requested;
    bool m_loading = false;
};
