#pragma once

#include "shell/worker_pool.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace shell {

// Runs its tasks on the worker pool one at a time, in the order they were pushed: the file work of one
// store must never overlap, or an older save could land after a newer one.
class SerialQueue : public std::enable_shared_from_this<SerialQueue> {
public:
    // Made through make_shared only: a running queue keeps itself alive until it has drained.
    static std::shared_ptr<SerialQueue> create(WorkerPool& pool);

    void push(std::function<void()> task);

private:
    explicit SerialQueue(WorkerPool& pool) : m_pool(pool) {}
    void drain();

    WorkerPool& m_pool;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    bool m_running = false;
};

}
