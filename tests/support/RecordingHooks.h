#pragma once

#include "common/WindowPort.h"

#include <QStringList>

// Window hooks that keep the status texts and the sounds ("name" "x" loops) the program asked for.
struct RecordingHooks : WindowPort
{
    QStringList statuses;
    QStringList sounds;

    void setStatus(const QString &text) override
    {
        WindowPort::setStatus(text);
        statuses.append(text);
    }
    void playSound(const QString &name, int loops) override
    {
        sounds.append(name + QLatin1Char('x') + QString::number(loops));
    }
};
