#include "browserhost/IEExt.h"

#include "browserhost/MainProgram.h"
#include "common/CrLf.h"

QString IEExt::numberRun(const QString &text, qsizetype from)
{
    qsizetype end = from;
    while (end < text.size() && text.at(end) >= QLatin1Char('0') && text.at(end) <= QLatin1Char('9'))
        ++end;
    return from < text.size() ? text.mid(from, end - from) : QString();
}

QString IEExt::numberInAddress() const
{
    static const QString itemz = QStringLiteral("itemz");
    static const QString itemEq = QStringLiteral("item=");
    QString run;
    if (const qsizetype at = PageURL.indexOf(itemz, 0, Qt::CaseInsensitive); at >= 0)
        run = numberRun(PageURL, at + itemz.size());
    else if (const qsizetype last = PageURL.lastIndexOf(itemEq, -1, Qt::CaseInsensitive); last >= 0)
        run = numberRun(PageURL, last + itemEq.size());
    return run.size() >= ShortestNumber ? run : QString();
}

QString IEExt::ClipboardHandOver(const QString &mode) const
{
    // A selection of blanks only is no selection: handing over an empty number would add whatever the
    // program's item-number box happens to hold.
    const QString selection = SelText.trimmed();
    if (!selection.isEmpty())
        return NumberTag + mode + selection;
    if (!PageURL.isEmpty() && !PageURL.contains(ItemHost, Qt::CaseInsensitive)) {
        if (const QString number = numberInAddress(); !number.isEmpty())
            return NumberTag + mode + number;
    }
    if (!PageText.isEmpty())
        return PageTag + mode + CrLf + QStringLiteral("<title>") + PageTitle + QStringLiteral("</title>") + CrLf
               + CrLf + PageText;
    if (const QString number = numberInAddress(); !number.isEmpty())
        return NumberTag + mode + number;
    return {};
}

QCoro::Task<> IEExt::AddItem()
{
    // The program is made to run on every use, whatever is handed over afterwards.
    const QString mode = co_await m_program.StartMainProgram();
    const QString text = ClipboardHandOver(mode);
    if (text.isEmpty()) {
        m_program.log(QStringLiteral("no item number and no page text: nothing handed over"));
        co_return;
    }
    // Chosen apart from the await: GCC 12 destroys a temporary made by a conditional inside a co_await
    // twice, and this one shares the page's address.
    const QString address = text.startsWith(PageTag) ? PageURL : QString();
    co_await m_program.handOver(text, address);
}
