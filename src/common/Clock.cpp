#include "common/Clock.h"

qint64 Clock::systemMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}
