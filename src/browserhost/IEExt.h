#pragma once
#include <QCoro/QCoroTask>
#include <QString>

class MainProgram;

// One use of the browser's "Add Auction Item - Quillon" entry. The extension copies the page's title,
// body text, selection and address into the four properties and calls AddItem once; AddItem makes sure
// the program runs (starting the installed one when it does not) and hands it one text: the item number
// ("QLAUCNUM", mode, number) or the whole page ("QLAUCDOC", mode, CR LF, "<title>" title "</title>",
// CR LF, CR LF, page text). The mode is "-M" when this call has just started the program, else "-N".
class IEExt
{
public:
    // Item pages of the US site: an address there is handed over as the page, not as its number.
    static inline const QString ItemHost = QStringLiteral("cgi.ebay.com/");
    static inline const QString NumberTag = QStringLiteral("QLAUCNUM");
    static inline const QString PageTag = QStringLiteral("QLAUCDOC");
    static constexpr int ShortestNumber = 8;

    explicit IEExt(MainProgram &program) : m_program(program) {}

    QString SelText;   // the page's current selection
    QString PageText;  // the page's body text
    QString PageTitle; // the page's title
    QString PageURL;   // the page's address

    // Starts the program when needed and hands the text over; every failing step is logged and skipped.
    QCoro::Task<> AddItem();

    // The hand-over text for a mode; empty when there is nothing to hand over.
    QString ClipboardHandOver(const QString &mode) const;

    // The run of digits at a position of a text (empty when none starts there).
    static QString numberRun(const QString &text, qsizetype from);

private:
    // The number after the first "itemz" or else the last "item=" of the address, when it is long enough.
    QString numberInAddress() const;

    MainProgram &m_program;
};
