#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace orvel {

// The document named on the command line, kept until the page takes it once.
class PendingOpen {
public:
    void replace(std::string path);
    std::optional<std::string> take();
    // A document handed over by a later start: kept for the page when it has not asked yet (the newest
    // request wins); answers false once the page has asked, when it must be told by an event instead.
    bool offer(std::string path);

private:
    std::mutex m_mutex;
    std::optional<std::string> m_pending_path;
    bool m_taken = false;
};

}
