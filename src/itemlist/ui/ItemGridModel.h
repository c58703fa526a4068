#pragma once
#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>

class ItemGridData;

// The item grid's cells as a table model: one model row per grid row below the header (model row
// r - 1 shows grid row r), the header row as the horizontal header. Texts, pictures (as icons),
// backgrounds and alignments come from ItemGridData, whose signals keep the model current.
class ItemGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ItemGridModel(ItemGridData &data, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    ItemGridData &gridData() const { return m_data; }

    // A Windows colour value (red in the low byte) as a colour.
    static QColor windowsColor(quint32 value);
    // Centred for the alarm, number, time and bids columns, left for the others; top of the cell.
    static Qt::Alignment columnAlignment(int column);
    // The picture of a cell as an icon (null for none).
    QIcon pictureIcon(qint16 picture) const;

private:
    ItemGridData &m_data;
    mutable QIcon m_icons[4];
};
