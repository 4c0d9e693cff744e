/*
 * Keeps one HttpTransfer per request id and routes the page's commands to it. A request is checked
 * and stored first, started by a second command, then read or cancelled under the same id. Each
 * command begins by moving finished transfers out of the map, so clean-up advances only when
 * commands arrive. Moved transfers wait in a second list until their threads have stopped.
 */
#include "http_plugin.h"

#include "http_arguments.h"

#include "shell/context.h"

#include <algorithm>

namespace shell {

namespace {

// Each request in flight holds a connection, a wake-up channel and a thread; a page that never reads or
// cancels its responses must not be able to run the process out of them. A body that has fully arrived
// holds none of them and does not count.
constexpr std::ptrdiff_t MOST_REQUESTS_IN_FLIGHT = 256;

Result<std::uint64_t> rid_argument(Invocation& call)
{
    auto rid = SHELL_TRY(Arguments(call).optional_unsigned("rid"));
    if (!rid)
        return make_error(invalid_argument_text(call.command, "rid", "a request id"));
    return *rid;
}

}

HttpPlugin::HttpPlugin(std::chrono::milliseconds idle_release)
    : m_idle_release(idle_release)
{
}

HttpPlugin::~HttpPlugin() = default;

void HttpPlugin::attach(Context& context)
{
    auto const& identity = context.description().identity;
    // Without a product name m_user_agent stays empty, and the transfer then sets no user agent on
    // its curl handle.
    if (identity.product_name.empty())
        return;
    auto product = identity.product_name;
    // A space would split the product token of the User-Agent header: "My App" with version "1.2"
    // gives "My-App/1.2".
    std::ranges::replace(product, ' ', '-');
    m_user_agent = product + "/" + identity.version;
}

bool HttpPlugin::handle(std::string_view command, Invocation& call, Context&)
{
    retire_settled();
    if (command == "fetch") {
        fetch(call);
    } else if (command == "fetch_send") {
        if (auto* transfer = transfer_of(call))
            send(*transfer, call);
    } else if (command == "fetch_read_body") {
        if (auto* transfer = transfer_of(call))
            transfer->read_body(call.responder);
    } else if (command == "fetch_cancel") {
        cancel(call, CancelReason::aborted);
    } else if (command == "fetch_cancel_body") {
        cancel(call, CancelReason::body_dropped);
    } else {
        return false;
    }
    return true;
}

void HttpPlugin::fetch(Invocation& call)
{
    auto request = fetch_request(call);
    if (!request)
        return call.responder->reject(request.error());
    auto const rid = m_next_rid++;
    m_requests.emplace(rid, std::make_unique<HttpTransfer>(rid, std::move(request).value(), m_user_agent, m_idle_release));
    call.responder->resolve(rid);
}

void HttpPlugin::send(HttpTransfer& transfer, Invocation& call)
{
    // Counts the map before this transfer starts: with 255 others running it may still go, with
    // 256 it is refused.
    auto const in_flight = std::ranges::count_if(m_requests, [](auto const& entry) { return !entry.second->stopped(); });
    if (in_flight >= MOST_REQUESTS_IN_FLIGHT) {
        // Cancelling settles the transfer, so the next command retires it and its id cannot be
        // sent again.
        transfer.cancel(CancelReason::aborted);
        return call.responder->reject("too many requests in flight (" + std::to_string(MOST_REQUESTS_IN_FLIGHT)
            + "): read or cancel the bodies of earlier responses");
    }
    transfer.send(call.responder);
}

HttpTransfer* HttpPlugin::transfer_of(Invocation& call)
{
    auto rid = rid_argument(call);
    if (!rid) {
        call.responder->reject(rid.error());
        return nullptr;
    }
    auto found = m_requests.find(*rid);
    if (found == m_requests.end()) {
        call.responder->reject("no open request has the id " + std::to_string(*rid));
        return nullptr;
    }
    // The pointer is borrowed from m_requests. Entries are erased only in retire_settled, which
    // handle runs before this look-up, so it holds for the rest of the command.
    return found->second.get();
}

// Cancelling is idempotent: an abort that comes after the response has ended changes nothing.
void HttpPlugin::cancel(Invocation& call, CancelReason reason)
{
    auto rid = rid_argument(call);
    if (!rid)
        return call.responder->reject(rid.error());
    if (auto found = m_requests.find(*rid); found != m_requests.end())
        found->second->cancel(reason);
    call.responder->resolve(nullptr);
}

void HttpPlugin::retire_settled()
{
    auto const now = std::chrono::steady_clock::now();
    // Destroying a transfer joins its thread, so only stopped ones are dropped here. One retired
    // by the loop below goes at a later command at the earliest.
    std::erase_if(m_retired, [](auto const& transfer) { return transfer->stopped(); });
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        // release_if_idle cancels an idle transfer itself, but answers false for one already
        // cancelled; settled() catches that one and those that ended normally.
        if (it->second->release_if_idle(now) || it->second->settled()) {
            m_retired.push_back(std::move(it->second));
            it = m_requests.erase(it);
        } else {
            ++it;
        }
    }
}

}
