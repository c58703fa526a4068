#pragma once
#include "common/WindowPort.h"
#include "engine/AutoDial.h"
#include "engine/ItemRefresh.h"
#include "engine/SnipeEngine.h"
#include "engine/TimeZoneWatch.h"

#include <memory>

class AppCore;

// The engine's way to the window and to the list commands: one host for the scheduler's adds, the
// refreshes, the dial and the time-zone watch, passing each call on to the window (the attached
// window port) or to the part of the program that does it. Without a window the calls do
// nothing.
class EngineHost : public SnipeEngine::Host, public ItemRefresh::Host, public AutoDial::Host, public TimeZoneWatch::Host
{
public:
    explicit EngineHost(AppCore &core);
    ~EngineHost() override;

    // SnipeEngine::Host and ItemRefresh::Host
    QString itemNumBox() const override;
    // ItemRefresh::Host
    void ItemGrid_Click() override;
    void SetSysClock() override;
    void resetUpdateCountdown() override;
    void setBidFormLabels(const QString &minBid, const QString &highBid) override;
    // AutoDial::Host
    void showPhone(int image) override;
    bool openBrowserWindow(const QString &url) override;
    bool mainWindowVisible() const override;
    void setMainWindowVisible(bool on) override;
    // TimeZoneWatch::Host
    void showMessage(const QString &text) override;
    void closeMessage() override;

private:
    AppCore &m_core;
    std::unique_ptr<TimedMessage> m_notice;
};
