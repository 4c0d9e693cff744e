#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// Why the page's web process ended, as the web engine reports it.
enum class PageEnd { crashed, out_of_memory, ended_by_host };

// What the window shows once its page's web process has ended. The first end reloads the page, marked
// so that it can reopen what it had open; an end soon after the one before shows the stopped page with
// the reason instead, so that a page that kills its process at once is not restarted over and over.
class PageRestarts {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds REPEAT_WINDOW{60};

    // page: the window's page ("index.html"); stopped_page: the page shown instead of a restart loop.
    PageRestarts(std::string page, std::string stopped_page);

    // The address to load after an end at `now`.
    std::string address_after(PageEnd reason, Clock::time_point now);

private:
    std::string m_page;
    std::string m_stopped_page;
    std::optional<Clock::time_point> m_last_end;
};

// The word the address carries for the reason: "crashed", "memory", "ended".
std::string_view page_end_word(PageEnd reason);

}
