#include "shell/ui/BrowserWindow.h"

#include "common/Wait.h"

#include <QPointer>
#include <QUrl>
#include <QVariant>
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
} // namespace

BrowserWindow::BrowserWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quillon II"));
    m_view = new QWebEngineView(this);
    setCentralWidget(m_view);
    resize(900, 700);
    connect(m_view, &QWebEngineView::loadStarted, this, [this] { m_loading = true; });
    connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
        m_loading = false;
        emit loadFinished(ok);
    });
    connect(m_view, &QWebEngineView::titleChanged, this, &QWidget::setWindowTitle);
}

void BrowserWindow::openUrl(const QString &url)
{
    m_loading = true;
    m_view->load(QUrl(url));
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
