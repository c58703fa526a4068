/*
 * Adapts the engine's host interfaces onto AppCore: each override passes its call to the attached
 * window port, the grid interaction, the clock sync or the auto-update countdown. The window is
 * looked up through m_core.window() on every call, so one attached or removed later is picked up.
 * Without a window, queries give an empty string or false and commands do nothing.
 */
#include "shell/EngineHost.h"

#include "engine/ClockSync.h"
#include "itemlist/GridHost.h"
#include "itemlist/GridInteraction.h"
#include "shell/AppCore.h"
#include "shell/AutoUpdate.h"

EngineHost::EngineHost(AppCore &core) : m_core(core) {}

EngineHost::~EngineHost() = default;

QString EngineHost::itemNumBox() const
{
    return m_core.window() ? m_core.window()->itemNumBox() : QString();
}

void EngineHost::ItemGrid_Click()
{
    m_core.gridInteraction().ItemGrid_Click();
}

void EngineHost::SetSysClock()
{
    m_core.clockSync().SetSysClock();
}

void EngineHost::resetUpdateCountdown()
{
    m_core.autoUpdate().restart();
}

void EngineHost::setBidFormLabels(const QString &minBid, const QString &highBid)
{
    if (m_core.window())
        m_core.window()->setBidFormLabels(minBid, highBid);
}

void EngineHost::showPhone(int image)
{
    if (m_core.window())
        m_core.window()->showPhone(image);
}

bool EngineHost::openBrowserWindow(const QString &url)
{
    return m_core.window() && m_core.window()->openBrowserWindow(url);
}

bool EngineHost::mainWindowVisible() const
{
    return m_core.window() && m_core.window()->mainWindowVisible();
}

void EngineHost::setMainWindowVisible(bool on)
{
    if (m_core.window())
        m_core.window()->setMainWindowVisible(on);
}

void EngineHost::showMessage(const QString &text)
{
    // The message is held in m_notice until closeMessage resets it or a later message replaces it.
    // With no window, a message held from before stays where it is.
    if (m_core.window())
        m_notice = m_core.window()->DisplayMsg(text, false, 0, 10, true);
}

void EngineHost::closeMessage()
{
    m_notice.reset();
}
