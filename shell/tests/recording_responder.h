#pragma once

#include "shell/responder.h"

#include <condition_variable>
#include <mutex>
#include <optional>

// Keeps the answer of one call, so that a test can wait for a command that runs on a worker.
class RecordingResponder final : public shell::Responder {
public:
    void resolve(shell::Json value) override { finish([&] { m_value = std::move(value); }); }
    void resolve_bytes(shell::Bytes bytes) override { finish([&] { m_bytes = std::move(bytes); }); }
    // A file answer is read here, so that tests compare bytes whichever way they came.
    void resolve_file(shell::ByteFile file) override
    {
        finish([&] {
            m_file_size = file.size();
            m_bytes = std::move(file.read_all()).value();
        });
    }
    void reject(std::string text) override { finish([&] { m_error = std::move(text); }); }

    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_answered; });
    }

    std::optional<shell::Json> m_value;
    std::optional<shell::Bytes> m_bytes;
    std::optional<std::uint64_t> m_file_size; // set when the answer came as a file
    std::optional<std::string> m_error;

private:
    template <typename F>
    void finish(F store)
    {
        std::lock_guard lock(m_mutex);
        if (m_answered)
            return;
        store();
        m_answered = true;
        m_done.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_answered = false;
};
