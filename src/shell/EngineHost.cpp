#include "shell/EngineHost.h"

#include "engine/ClockSync.h"
#include "itemlist/GridInteraction.h"
#include "shell/AppCore.h"
#include "shell/AutoUpdate.h"
#include "shell/ShellHooks.h"
#include "shell/TimedMessage.h"

EngineHost::EngineHost(AppCore &core) : m_core(core) {}

EngineHost::~EngineHost() = default;

QString EngineHost::itemNumBox() const
{
    return m_core.shellHooks() ? m_core.shellHooks()->itemNumBoxText() : QString();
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
    if (m_core.shellHooks())
        m_core.shellHooks()->setBidFormLabels(minBid, highBid);
}

void EngineHost::showPhone(int image)
{
    if (m_core.shellHooks())
        m_core.shellHooks()->showPhone(image);
}

bool EngineHost::openBrowserWindow(const QString &url)
{
    return m_core.shellHooks() && m_core.shellHooks()->openOwnBrowser(url);
}

bool EngineHost::mainWindowVisible() const
{
    return m_core.shellHooks() && m_core.shellHooks()->mainWindowVisible();
}

void EngineHost::setMainWindowVisible(bool on)
{
    if (m_core.shellHooks())
        m_core.shellHooks()->setMainWindowVisible(on);
}

void EngineHost::showMessage(const QString &text)
{
    if (m_core.messages())
        m_notice = m_core.messages()->DisplayMsg(text, false, 0, 10, true);
}

void EngineHost::closeMessage()
{
    m_notice.reset();
}
