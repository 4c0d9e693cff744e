/*
 * Chooses the address to load after a page has ended: the normal page the first time, the stopped
 * page when ends follow each other within REPEAT_WINDOW, which breaks an endless reload. The
 * reason travels in the query.
 */
#include "shell/page_restart.h"

#include "shell/origin.h"

namespace shell {

std::string_view page_end_word(PageEnd reason)
{
    switch (reason) {
    case PageEnd::crashed:
        return "crashed";
    case PageEnd::out_of_memory:
        return "memory";
    case PageEnd::ended_by_host:
        return "ended";
    }
    return "crashed";
}

PageRestarts::PageRestarts(std::string page, std::string stopped_page)
    : m_page(std::move(page))
    , m_stopped_page(std::move(stopped_page))
{
}

std::string PageRestarts::address_after(PageEnd reason, Clock::time_point now)
{
    bool const repeated = m_last_end && now - *m_last_end < REPEAT_WINDOW;
    // Updated on repeated ends too, so the window is measured from the latest end, not from the
    // first.
    m_last_end = now;
    auto const word = std::string(page_end_word(reason));
    if (repeated)
        return app_url(m_stopped_page) + "?reason=" + word;
    return app_url(m_page) + "?restarted=" + word;
}

}
