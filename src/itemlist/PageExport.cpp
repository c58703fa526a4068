/*
 * Exports one archived item page to a folder as an HTML file, with its images for Index 1.
 * MnuSubExport_Click reads the saved page as Latin-1 and, for images, holds UpdatingItems while
 * Save_WebPage_Images runs. That step scans each src= address, downloads image files not yet in
 * the folder and rewrites the page to point at the local names. safeFileName reduces each name to
 * ASCII letters, digits, '.', '-' and '_', and fileNameFor keeps names distinct within one export.
 * The page is written even when some images were not saved, and the status line names those
 * images.
 */
#include "itemlist/PageExport.h"

#include "common/AppState.h"
#include "common/CrLf.h"
#include "common/FileWrite.h"
#include "common/Wait.h"
#include "common/WindowPort.h"
#include "core/SavedItemPage.h"
#include "net/HttpExchange.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>

namespace {
bool isImageAddress(const QString &address)
{
    // Accepts gif, jpg and jpeg endings in any case, each also with a trailing backslash, the form
    // an address takes at the end of a script string.
    for (const char *end : {"GIF", "JPG", "JPEG", "GIF\\", "JPG\\", "JPEG\\"})
        if (address.endsWith(QLatin1String(end), Qt::CaseInsensitive))
            return true;
    return false;
}

// The file name the address is saved under in one export: its safe base name, or "<stem>-N<ext>" when
// another address of the page took that (names: what each name, in lower case, was given to so far).
QString fileNameFor(const QString &address, const QString &base, QHash<QString, QString> &names)
{
    // A dot at position 0 counts as no extension. Names are compared in lower case, so "A.jpg" and
    // "a.JPG" collide. If "pic.jpg" was given to another address, this one gets "pic-2.jpg", then
    // "pic-3.jpg"; an address seen before gets its first name back.
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? base.left(dot) : base;
    const QString ext = dot > 0 ? base.mid(dot) : QString();
    QString name = base;
    for (int n = 2;; ++n) {
        const auto it = names.constFind(name.toLower());
        if (it == names.constEnd()) {
            names.insert(name.toLower(), address);
            return name;
        }
        if (it.value() == address)
            return name;
        name = stem + QLatin1Char('-') + QString::number(n) + ext;
    }
}
} // namespace

PageExport::PageExport(AppState &state, HttpExchange &http) : m_state(state), m_http(http) {}

QString PageExport::safeFileName(const QString &address)
{
    QString name = address;
    if (name.endsWith(QLatin1Char('\\')))
        name.chop(1);
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    QString safe;
    for (const QChar c : name)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('-')
            || c == QLatin1Char('_'))
            safe.append(c);
    // Leading dots are removed, so "..jpg" becomes "jpg"; a name made only of other characters
    // becomes "".
    while (safe.startsWith(QLatin1Char('.')))
        safe.remove(0, 1);
    return safe;
}

bool PageExport::ChkArcImages(const QString &ImagePath, const QString &Image)
{
    // The match is exact, through QStringList::contains with its default case sensitivity.
    const QStringList files = QDir(ImagePath).entryList({QStringLiteral("*.gif"), QStringLiteral("*.jpg"),
                                                         QStringLiteral("*.jpeg")},
                                                        QDir::Files);
    return files.contains(Image);
}

QCoro::Task<PageExport::Images> PageExport::Save_WebPage_Images(QString HtmlPage, QString SaveImagePath)
{
    QStringList missing;
    QSet<QString> failed;          // addresses found missing
    QHash<QString, QString> names; // the file name each address got, by the name in lower case
    qsizetype p = 0;
    while (true) {
        const qsizetype src = HtmlPage.indexOf(QLatin1String("src="), p, Qt::CaseInsensitive);
        if (src < 0)
            break;
        p = src + 4;
        QString address;
        const QChar q = p < HtmlPage.size() ? HtmlPage.at(p) : QChar();
        // A quoted address that starts with http runs to the matching quote, and p is left on that
        // quote.
        if ((q == QLatin1Char('"') || q == QLatin1Char('\'')) && HtmlPage.mid(p + 1, 4) == QLatin1String("http")) {
            const qsizetype close = HtmlPage.indexOf(q, p + 1);
            if (close < 0)
                break;
            address = HtmlPage.mid(p + 1, close - p - 1);
            p = close;
        } else if (HtmlPage.mid(p, 4) == QLatin1String("http")) {
            const qsizetype gt = HtmlPage.indexOf(QLatin1Char('>'), p);
            if (gt < 0)
                break;
            address = HtmlPage.mid(p, gt - p);
            while (address.endsWith(QLatin1Char(' ')))
                address.chop(1);
            p += address.size();
        } else {
            continue;
        }
        if (!isImageAddress(address))
            continue;
        const QString base = safeFileName(address);
        const QString scheme = QUrl(address).scheme().toLower();
        // Only http and https addresses with a non-empty safe name are fetched; when no name is
        // left, the address itself is listed as missing.
        const bool fetchable = !base.isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
        const QString missingName = base.isEmpty() ? address : base;
        const auto notSaved = [&] {
            failed.insert(address);
            if (!missing.contains(missingName))
                missing.append(missingName);
        };
        // An image already found missing is not asked for again at its next mention.
        if (!fetchable || failed.contains(address)) {
            notSaved();
            continue;
        }
        // Two images of one name on different addresses are two files.
        const QString name = fileNameFor(address, base, names);
        // A file already in the folder is used without a download. After a cancel no more
        // downloads start, so any image not already present counts as not saved.
        bool saved = ChkArcImages(SaveImagePath, name);
        if (!saved && !m_state.CancelDownload) {
            m_state.status(QStringLiteral("Downloading Images for Export.... ") + name);
            HttpRequest request;
            request.url = address;
            request.cancelGroup = CancelGroup::Download;
            const HttpResult image = co_await m_http.Http_Request(request);
            // Saved only when the request succeeded with status 200 and the write completed.
            saved = image.ok && image.HttpStatus == 200
                    && writeWholeFile(SaveImagePath + QLatin1Char('/') + name, image.body, nullptr, FileAccess::Shared);
        }
        if (!saved) {
            notSaved();
            continue;
        }
        // A script string's closing backslash stays in the page.
        const QString linked = address.endsWith(QLatin1Char('\\')) ? name + QLatin1Char('\\') : name;
        // Every mention of the address is replaced at once, ignoring case, so its later src=
        // entries already name the local file.
        HtmlPage.replace(address, linked, Qt::CaseInsensitive);
        // Scanning goes on behind this "src=", which now names the local file.
        p = src + 4;
    }
    // The rewritten page and the names not saved, each once, in the order they were first met.
    co_return Images{HtmlPage, missing};
}

QCoro::Task<bool> PageExport::MnuSubExport_Click(int Index, QString n, QString folderPath, QString title)
{
    if (m_state.Downloading || m_state.UpdatingItems) {
        m_state.status(QStringLiteral("Busy, Download In Progress...."));
        co_return false;
    }
    m_state.status(QStringLiteral("Exporting Auction Item ") + n);
    // The page keeps the name the user chose, as a bare name inside its folder.
    QString base = QFileInfo(title).fileName();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        base = n;
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folderPath)) {
        m_state.status(QStringLiteral("Export Failed....Can't make the folder ") + folderPath);
        co_return false;
    }
    QFile page(savedPagePath(m_state, n));
    if (!page.open(QIODevice::ReadOnly)) {
        m_state.status(QStringLiteral("Export Failed....No archived page of item ") + n);
        co_return false;
    }
    // Read as Latin-1 and written back with toLatin1, so the page's bytes come back unchanged; the
    // local names put in are ASCII.
    QString html = QString::fromLatin1(page.readAll());
    page.close();
    QStringList missing;
    bool cancelled = false;
    // Only Index 1 saves images. UpdatingItems makes other commands' busy checks refuse while it
    // runs, and CancelDownload is read and cleared once it ends.
    if (Index == 1) {
        m_state.UpdatingItems = true;
        Images images = co_await Save_WebPage_Images(html, folderPath);
        m_state.UpdatingItems = false;
        html = images.HtmlPage;
        missing = images.missing;
        cancelled = m_state.CancelDownload;
        m_state.CancelDownload = false;
        // The CR LF after the page is added only when images were saved.
        html += CrLf;
    }
    const QString pagePath = folderPath + QLatin1Char('/') + base + QStringLiteral(".html");
    if (!writeWholeFile(pagePath, html.toLatin1(), nullptr, FileAccess::Shared)) {
        m_state.status(QStringLiteral("Export Failed....Can't write ") + pagePath);
        co_return false;
    }
    // The page is written either way; what it still links on the web is named.
    const QString notSaved = missing.isEmpty() ? QString()
                                                : QStringLiteral("Images Not Saved: ") + missing.join(QStringLiteral(", "));
    // Cancelled is reported before incomplete, and both append the missing names, such as "Images
    // Not Saved: a.jpg, b.gif"; true is returned in all three cases.
    if (cancelled)
        m_state.status(QStringLiteral("Item Export Cancelled....") + notSaved);
    else if (!missing.isEmpty())
        m_state.status(QStringLiteral("Item Export Incomplete....") + notSaved);
    else
        m_state.status(QStringLiteral("Item Export Complete...."));
    co_return true;
}
