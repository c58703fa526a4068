/*
 * Keeps the feedback comment lists on disk, one text file per category, read into m_lines and
 * rewritten whole on each add or delete. BuySell_Click switches category and restores that
 * category's stored line. select and FBComments_Click keep the selection and its stored index in
 * step, and the add and delete handlers change the file, then reload or reselect. listChanged
 * tells the window to redraw after any change of lines or selection. Lines are stored in
 * Windows-1252, so a new comment is checked to survive that code page before it is saved.
 */
#include "feedback/FeedbackComments.h"

#include "common/AppState.h"
#include "common/FileWrite.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "common/SettingKeys.h"
#include "common/Win1252.h"
#include "common/WindowPort.h"

#include <QFile>
#include <QRegularExpression>

FeedbackComments::FeedbackComments(AppState &state, Notices &notices, Questions &questions, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_notices(notices)
    , m_questions(questions)
{
}

QString FeedbackComments::fileName(int category)
{
    // Any category other than Seller maps to the buyer file.
    return category == Seller ? QStringLiteral("SellerComments.txt") : QStringLiteral("BuyerComments.txt");
}

QString FeedbackComments::path(int category) const
{
    return m_state.paths.data(fileName(category));
}

QStringList FeedbackComments::readLines(const QString &path, bool *exists)
{
    QFile file(path);
    // A file that can't be opened for reading is reported as missing, the same as one that doesn't
    // exist.
    const bool open = file.open(QIODevice::ReadOnly);
    if (exists)
        *exists = open;
    if (!open)
        return {};
    const QString text = Win1252::toUnicode(file.readAll());
    // An empty file gives no lines rather than one empty line.
    if (text.isEmpty())
        return {};
    // CR LF comes first among the alternatives, so it splits as one line end, not as two with an
    // empty line between.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(lineEnd);
    // The last line's end leaves an empty piece behind it: no line.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool FeedbackComments::writeLines(const QString &path, const QStringList &lines, QString *error)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += Win1252::fromUnicode(line) + "\r\n";
    return writeWholeFile(path, bytes, error);
}

int FeedbackComments::storedCategory() const
{
    // Any stored value other than Seller reads as Buyer.
    return Keys::Options::BuySellIndex.get(m_state.settings) == Seller ? Seller : Buyer;
}

QString FeedbackComments::selectedComment() const
{
    // No selection (-1) or an index past the list gives an empty comment.
    return m_selected >= 0 && m_selected < m_lines.size() ? m_lines[m_selected] : QString();
}

void FeedbackComments::reload()
{
    m_lines = readLines(path(m_category));
    // The selection is cleared without a signal; callers emit listChanged themselves.
    m_selected = -1;
}

void FeedbackComments::select(int row)
{
    // An out-of-range row clears the selection, and listChanged is emitted either way. Only a
    // valid row is stored, through FBComments_Click.
    m_selected = row >= 0 && row < m_lines.size() ? row : -1;
    emit listChanged();
    if (m_selected >= 0)
        FBComments_Click(m_selected);
}

void FeedbackComments::BuySell_Click(int index)
{
    m_category = index == Seller ? Seller : Buyer;
    bool exists = false;
    m_lines = readLines(path(m_category), &exists);
    m_selected = -1;
    // For a missing file the list is emptied, but neither the category nor a line is stored.
    if (!exists) {
        emit listChanged();
        return;
    }
    Keys::Options::BuySellIndex.set(m_state.settings, m_category);
    const auto &lineKey = m_category == Buyer ? Keys::Options::FeedbackBuyer : Keys::Options::FeedbackSeller;
    // A stored index beyond the list makes select choose nothing.
    select(int(lineKey.get(m_state.settings)));
}

void FeedbackComments::FBComments_Click(int row)
{
    if (row < 0 || row >= m_lines.size())
        return;
    m_selected = row;
    const auto &lineKey = m_category == Buyer ? Keys::Options::FeedbackBuyer : Keys::Options::FeedbackSeller;
    // Each category keeps its own last-line setting.
    lineKey.set(m_state.settings, row);
}

bool FeedbackComments::save(const QStringList &lines)
{
    QString error;
    if (writeLines(path(m_category), lines, &error))
        return true;
    // A failed write is both logged and shown to the user, with the writer's error text.
    const QString text = QStringLiteral("Error! Can't Save ") + fileName(m_category);
    m_state.log(text + QStringLiteral(" - ") + error);
    m_notices.message(text + QStringLiteral("\n") + error);
    return false;
}

void FeedbackComments::AddFBCom_Click()
{
    QString answer;
    for (;;) {
        // The last answer is offered again, so after a rejection the user edits it rather than
        // retyping. An empty answer ends without any change.
        answer = m_questions.inputBox(QStringLiteral("Enter Commment"), QStringLiteral("Add comment"), answer);
        if (answer.isEmpty())
            return;
        // The length is counted in QString units.
        if (answer.size() > MaxLength) {
            m_notices.message(QStringLiteral("Comments are limited to 80 characters!"));
            continue;
        }
        // The file's code page can't hold every character: such a comment would be saved changed.
        if (Win1252::toUnicode(Win1252::fromUnicode(answer)) != answer) {
            m_notices.message(QStringLiteral("Comments can only hold characters of the Western (Windows-1252) "
                                             "character set!"));
            continue;
        }
        break;
    }
    // Appended to what the file holds now, not to what the list showed.
    QStringList lines = readLines(path(m_category));
    lines.append(answer);
    if (!save(lines)) {
        // After a failed write the list is read from the file again, so it shows what the file
        // still holds.
        reload();
        emit listChanged();
        return;
    }
    reload();
    // The first line is selected even though the new comment was appended at the end.
    select(0);
}

void FeedbackComments::DelFBCom_Click()
{
    if (m_lines.isEmpty())
        return;
    if (!m_questions.askYesNo(QStringLiteral("Remove this Comment?"), QStringLiteral("Remove Comment")))
        return;
    QStringList lines = m_lines;
    // With no line selected, the same lines are written back.
    if (m_selected >= 0 && m_selected < lines.size())
        lines.removeAt(m_selected);
    if (!save(lines)) {
        reload();
        emit listChanged();
        return;
    }
    // The list takes the lines just written without reading the file again.
    m_lines = lines;
    m_selected = -1;
    if (m_lines.isEmpty())
        emit listChanged();
    else
        select(0);
}
