#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

class HttpExchange;
struct AppState;

// "Export Item as": an item's archived page ("Saved Items/<number>.html") copied into a folder of the
// user's choice, alone or with its GIF and JPEG images, which are downloaded into the folder and
// linked by their bare file names. What a page names never leaves that folder: an image's file name
// is reduced to a safe base name, and images are fetched only over http(s) (the site's images live on
// hosts of their own; the member's cookies go only to the site's hosts). A link is rewritten only
// when its image is in the folder: one that could not be saved keeps its address, and the export's
// closing status names it. A download runs in the refresh's cancel group: the user's cancel stops the
// remaining downloads and keeps what is done.
class PageExport
{
public:
    PageExport(AppState &state, HttpExchange &http);

    // Exports item n into the folder folderPath (made when missing) as "<title>.html".
    QCoro::Task<bool> MnuSubExport_Click(int Index, QString n, QString folderPath, QString title);

    struct Images
    {
        QString HtmlPage;     // the page, its saved images linked by file name
        QStringList missing;  // the file names (or addresses) of images not saved, each once
    };
    // Rewrites the page's image addresses to local files in SaveImagePath, downloading those not there.
    QCoro::Task<Images> Save_WebPage_Images(QString HtmlPage, QString SaveImagePath);

    // The file name an address is saved under: its last path segment reduced to letters, digits,
    // ".", "-" and "_", never starting with "."; "" when nothing is left.
    static QString safeFileName(const QString &address);
    // The folder holds a GIF or JPEG file of exactly this name.
    static bool ChkArcImages(const QString &ImagePath, const QString &Image);

private:
    AppState &m_state;
    HttpExchange &m_http;
};
