#pragma once
// The recording window port widened by what the grid asks of the main window: the detail labels and
// the windows and menus opened from the grid.

#include "RecordingPort.h"

#include "itemlist/GridHost.h"

#include <QVector>

struct RecordingGridHost : RecordingPort<GridHost>
{
    QString highBidder = QStringLiteral("High Bidder:");
    QString seller = QStringLiteral("Seller:");
    bool phone = false;
    int alarmWindows = 0, bidForms = 0, resizes = 0;
    QVector<ItemPopup> popups;

    void setHighBidderLab(const QString &text) override { highBidder = text; }
    void setSellerLab(const QString &text) override { seller = text; }
    void setPhoneVisible(bool visible) override { phone = visible; }
    void showAlarmWindow() override { ++alarmWindows; }
    void showBidForm() override { ++bidForms; }
    void showItemPopup(const ItemPopup &popup) override { popups.append(popup); }
    void ResizeWindow() override { ++resizes; }
};
