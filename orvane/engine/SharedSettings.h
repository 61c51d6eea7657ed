#pragma once
#include "JobSettings.h"

#include <QMutex>
#include <QMutexLocker>
#include <functional>

namespace orvane {

// The one JobSettings of the window, readable from the batch run's worker
// thread: the window changes it as controls change, the run takes a copy
// before each picture.
class SharedSettings {
public:
    JobSettings get() const
    {
        QMutexLocker lock(&m_mutex);
        return m_settings;
    }
    void set(const JobSettings& settings)
    {
        QMutexLocker lock(&m_mutex);
        m_settings = settings;
    }
    // Changes some fields in one step.
    void update(const std::function<void(JobSettings&)>& change)
    {
        QMutexLocker lock(&m_mutex);
        change(m_settings);
    }

private:
    mutable QMutex m_mutex;
    JobSettings m_settings;
};

} // namespace orvane
