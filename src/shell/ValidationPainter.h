#pragma once
#include "engine/BidValidation.h"

class ItemGridData;

// Shows a validated bid in the grid: the item's rows take the validated colour in every column but the
// alarm column (a colour of the moment, not one drawn from the item record).
// What the bid set-up dialog shows of a validation goes on to the dialog's own view when one is set.
class ValidationPainter : public BidValidationView
{
public:
    explicit ValidationPainter(ItemGridData &grid) : m_grid(grid) {}
    void setBidFormView(BidValidationView *view) { m_bidForm = view; }

    void paintValidated(int index) override;
    void bidFormValidated(double elapsedSecs) override;
    void bidFormNotValidated(double elapsedSecs, const QString &minBid) override;

private:
    ItemGridData &m_grid;
    BidValidationView *m_bidForm = nullptr;
};
