/*
 * Keeps at most one path under a mutex; the first take, even of nothing, makes every later offer
 * fail, so the caller must deliver the path itself.
 */
#include "pending_open.h"

#include <utility>

namespace orvel {

void PendingOpen::replace(std::string path)
{
    std::lock_guard lock(m_mutex);
    m_pending_path = std::move(path);
}

std::optional<std::string> PendingOpen::take()
{
    std::lock_guard lock(m_mutex);
    m_taken = true;
    return std::exchange(m_pending_path, std::nullopt);
}

bool PendingOpen::offer(std::string path)
{
    std::lock_guard lock(m_mutex);
    if (m_taken)
        return false;
    m_pending_path = std::move(path);
    return true;
}

}
