/*
 * Presents ItemGridData's 1-based grid, with the header in row 0, as a flat Qt table model whose
 * row r - 1 is grid row r. The constructor turns each of the grid's change signals into the
 * matching model notification, so views reset, insert, remove or repaint in step with it. data
 * then reads the text, picture, colours and row tooltip straight from the grid for each role. The
 * four pictures are painted once on first use and kept in a small cache that every cell shares.
 */
#include "itemlist/ui/ItemGridModel.h"

#include "itemlist/GridColors.h"
#include "itemlist/ItemGridData.h"
#include "common/ui/WindowHelpers.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {
// The grid's pictures, drawn rather than shipped: a bell for the alarm, an "R" for a reserve not met,
// an envelope for the result mail and a power sign for the shut-down after it.
QIcon drawPicture(qint16 picture)
{
    // Each picture is a 16 by 16 pixmap on a transparent background. A picture number with no
    // drawing returns a null icon.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(40, 40, 40), 1.4);
    p.setPen(pen);
    switch (picture) {
    case ItemGridData::AlarmPicture: {
        QPainterPath bell;
        bell.moveTo(3, 12);
        bell.cubicTo(5, 10, 4, 3, 8, 3);
        bell.cubicTo(12, 3, 11, 10, 13, 12);
        bell.closeSubpath();
        p.setBrush(QColor(250, 200, 40));
        p.drawPath(bell);
        p.drawEllipse(QPointF(8, 13.5), 1.5, 1.5);
        break;
    }
    case ItemGridData::ReservePicture: {
        p.setBrush(QColor(200, 40, 40));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(11);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("R"));
        break;
    }
    case ItemGridData::MailPicture: {
        p.setBrush(QColor(245, 245, 245));
        p.drawRect(QRectF(1.5, 3.5, 13, 9));
        p.drawLine(QPointF(1.5, 3.5), QPointF(8, 9));
        p.drawLine(QPointF(14.5, 3.5), QPointF(8, 9));
        break;
    }
    case ItemGridData::ShutdownPicture: {
        pen.setWidthF(1.8);
        pen.setColor(QColor(160, 20, 20));
        p.setPen(pen);
        // Angles are in sixteenths of a degree: the arc starts at 120 degrees and runs 300,
        // leaving a 60 degree gap at the top for the stroke drawn next.
        p.drawArc(QRectF(2.5, 3, 11, 11), 120 * 16, 300 * 16);
        p.drawLine(QPointF(8, 1.5), QPointF(8, 8));
        break;
    }
    default:
        return {};
    }
    p.end();
    return QIcon(pm);
}

int iconSlot(qint16 picture)
{
    // Each picture's slot in m_icons. The four slots match the array's size, and -1 means no icon.
    switch (picture) {
    case ItemGridData::AlarmPicture: return 0;
    case ItemGridData::ReservePicture: return 1;
    case ItemGridData::MailPicture: return 2;
    case ItemGridData::ShutdownPicture: return 3;
    default: return -1;
    }
}
} // namespace

ItemGridModel::ItemGridModel(ItemGridData &data, QObject *parent)
    : QAbstractTableModel(parent)
    , m_data(data)
{
    // A rebuild replaces everything, so it is a model reset: views drop their indexes between the
    // two signals.
    connect(&data, &ItemGridData::aboutToRebuild, this, [this] { beginResetModel(); });
    connect(&data, &ItemGridData::rebuilt, this, [this] { endResetModel(); });
    // Row counts include the header row, so grid rows old to new - 1 are model rows old - 1 to new
    // - 2. Growing from 5 to 8 inserts model rows 4 to 6, and shrinking from 8 to 5 removes the
    // same three.
    connect(&data, &ItemGridData::rowsAboutToChange, this, [this](int oldRows, int newRows) {
        if (newRows > oldRows)
            beginInsertRows({}, oldRows - 1, newRows - 2);
        else
            beginRemoveRows({}, newRows - 1, oldRows - 2);
    });
    // Ends whichever of insert or remove the signal above began. The same comparison picks it, so
    // each begin gets its matching end.
    connect(&data, &ItemGridData::rowsChanged, this, [this](int oldRows, int newRows) {
        if (newRows > oldRows)
            endInsertRows();
        else
            endRemoveRows();
    });
    connect(&data, &ItemGridData::cellsChanged, this, [this](int r1, int c1, int r2, int c2) {
        // Grid rows become model rows; the columns are shared unchanged.
        emit dataChanged(index(r1 - 1, c1), index(r2 - 1, c2));
    });
    connect(&data, &ItemGridData::headerChanged, this,
            [this] { emit headerDataChanged(Qt::Horizontal, 0, ItemGridData::Columns - 1); });
}

int ItemGridModel::rowCount(const QModelIndex &parent) const
{
    // Grid row 0 is the header, so the model has one row fewer than the grid.
    return parent.isValid() ? 0 : m_data.Rows() - 1;
}

int ItemGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ItemGridData::Columns;
}

QColor ItemGridModel::windowsColor(quint32 value)
{
    // GridColors takes the value apart byte by byte.
    return QColor(GridColors::red(value), GridColors::green(value), GridColors::blue(value));
}

Qt::Alignment ItemGridModel::columnAlignment(int column)
{
    switch (column) {
    case ItemGridData::AlarmColumn:
    case ItemGridData::ItemNumberColumn:
    case ItemGridData::TimeColumn:
    case ItemGridData::BidsColumn: return Qt::AlignHCenter | Qt::AlignTop;
    default: return Qt::AlignLeft | Qt::AlignTop;
    }
}

QIcon ItemGridModel::pictureIcon(qint16 picture) const
{
    const int slot = iconSlot(picture);
    if (slot < 0)
        return {};
    // The cache is mutable because data() is const. A null entry is drawn once and then reused for
    // every later cell.
    if (m_icons[slot].isNull())
        m_icons[slot] = drawPicture(picture);
    return m_icons[slot];
}

QVariant ItemGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int r = index.row() + 1;
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole: {
        // An empty text becomes a null variant, so the view draws nothing rather than an empty
        // string.
        const QString &t = m_data.cell(r, c).text;
        return t.isEmpty() ? QVariant() : QVariant(t);
    }
    case Qt::DecorationRole: {
        const qint16 pic = m_data.cell(r, c).picture;
        // Picture 0 means no picture.
        return pic ? QVariant(pictureIcon(pic)) : QVariant();
    }
    case Qt::BackgroundRole: return windowsColor(m_data.cellBackground(r, c));
    case Qt::ForegroundRole: {
        // The backgrounds are the user's colours, not the theme's: the text takes whichever of black
        // and white reads on them.
        return inkOn(windowsColor(m_data.cellBackground(r, c)));
    }
    case Qt::TextAlignmentRole: return QVariant::fromValue(columnAlignment(c));
    case Qt::ToolTipRole: {
        // The row's standing is the tooltip for any cell of that row; an empty text shows none.
        const QString standing = m_data.rowStandingText(r);
        return standing.isEmpty() ? QVariant() : QVariant(standing);
    }
    default: return {};
    }
}

QVariant ItemGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return m_data.headerText(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

Qt::ItemFlags ItemGridModel::flags(const QModelIndex &index) const
{
    // Cells can be selected but never edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
