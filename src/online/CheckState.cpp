/*
 * Each accessor and transition holds the mutex for its whole body, so a stage and its path always
 * change together.
 */
#include "online/CheckState.h"

CheckState::Stage CheckState::stage() const {
    QMutexLocker lock(&m_mutex);
    return m_stage;
}

QString CheckState::path() const {
    QMutexLocker lock(&m_mutex);
    return m_path;
}

bool CheckState::start(const QString& path) {
    QMutexLocker lock(&m_mutex);
    // NotStarted and Failed may start again; Running and Done refuse and return false.
    if (m_stage == Stage::Running || m_stage == Stage::Done)
        return false;
    m_stage = Stage::Running;
    m_path = path;
    return true;
}

void CheckState::fail() {
    QMutexLocker lock(&m_mutex);
    m_stage = Stage::Failed;
    m_path.clear();
}

void CheckState::finish() {
    QMutexLocker lock(&m_mutex);
    m_stage = Stage::Done;
    m_path.clear();
}
