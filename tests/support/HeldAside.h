#pragma once
// Every aside thread of the program held busy until release() or the end of the scope: a job queued after
// the holder was made (a seen list's load or record, a value let go aside) waits behind it, so a test sees
// the main thread go on while that job can't have run yet.

#include "common/Aside.h"

#include <QSemaphore>

#include <memory>

class HeldAside
{
public:
    HeldAside()
    {
        for (std::size_t k = 0; k < AsideThreadCount; ++k)
            startAside([held = m_held] { held->acquire(); });
    }
    ~HeldAside() { release(); }
    HeldAside(const HeldAside &) = delete;
    HeldAside &operator=(const HeldAside &) = delete;

    void release()
    {
        if (!m_released)
            m_held->release(int(AsideThreadCount));
        m_released = true;
    }

private:
    std::shared_ptr<QSemaphore> m_held = std::make_shared<QSemaphore>();
    bool m_released = false;
};
