/*
 * Colours every grid row that holds the validated item, and passes bid-form results on to the
 * dialog's view when one is set.
 */
#include "shell/ValidationPainter.h"

#include "itemlist/ItemGridData.h"

void ValidationPainter::paintValidated(int index)
{
    // Rows are numbered from 1 to GridRowCount inclusive.
    for (int r = 1; r <= m_grid.GridRowCount(); ++r)
        if (m_grid.itemAt(r) == index)
            m_grid.setRowBackground(r, m_grid.colors.ColorVal);
}

void ValidationPainter::bidFormValidated(double elapsedSecs)
{
    if (m_bidForm)
        m_bidForm->bidFormValidated(elapsedSecs);
}

void ValidationPainter::bidFormNotValidated(double elapsedSecs, const QString &minBid)
{
    if (m_bidForm)
        m_bidForm->bidFormNotValidated(elapsedSecs, minBid);
}
