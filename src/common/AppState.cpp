#include "common/AppState.h"

#include "common/OpLog.h"
#include "common/UiHooks.h"

void AppState::log(const QString &text) const
{
    if (opLog)
        opLog->Write_OpLog(text);
}

void AppState::status(const QString &text) const
{
    if (ui)
        ui->setStatus(text);
}
