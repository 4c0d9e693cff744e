/*
 * Feeds tasks to the pool through a single drain loop, which push starts when none is running.
 */
#include "serial_queue.h"

namespace shell {

std::shared_ptr<SerialQueue> SerialQueue::create(WorkerPool& pool)
{
    return std::shared_ptr<SerialQueue>(new SerialQueue(pool));
}

void SerialQueue::push(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        if (m_running)
            return;
        m_running = true;
    }
    m_pool.spawn([self = shared_from_this()] { self->drain(); });
}

void SerialQueue::drain()
{
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty()) {
                // Cleared under the lock that found the queue empty, so a concurrent push cannot
                // leave its task stranded.
                m_running = false;
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // Runs unlocked, so a task may itself push.
        task();
    }
}

}
