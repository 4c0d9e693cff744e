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

private:
    std::mutex m_mutex;
    std::optional<std::string> m_pending_path;
};

}
