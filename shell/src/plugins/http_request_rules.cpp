/*
 * Decides what a request may carry and where it may go, both for single hops and for the hop built
 * after a redirect. HttpTransfer calls redirected_request with the hop just finished, and the
 * result becomes the base for the next one. The functions keep no state, so whatever a hop loses
 * stays lost for the rest of the chain.
 */
#include "http_request_rules.h"

#include "http_text.h"

#include <algorithm>
#include <array>

namespace shell {

namespace {

// Headers that describe the body: they go when a redirect drops the body.
constexpr std::array<std::string_view, 4> BODY_HEADERS = {"content-type", "content-encoding", "content-language",
    "content-location"};

// Headers that prove who the caller is: they are meant for one origin only.
constexpr std::array<std::string_view, 2> CREDENTIAL_HEADERS = {"authorization", "cookie"};

}

HttpHeader const* find_header(std::vector<HttpHeader> const& headers, std::string_view name)
{
    auto found = std::ranges::find_if(headers, [&](HttpHeader const& header) { return equals_ignoring_case(header.name, name); });
    // Points into the caller's vector, so adding or removing headers can invalidate it.
    return found == headers.end() ? nullptr : &*found;
}

bool has_header(HttpRequest const& request, std::string_view name) { return find_header(request.headers, name) != nullptr; }

void remove_headers(std::vector<HttpHeader>& headers, std::span<std::string_view const> names)
{
    std::erase_if(headers, [&](HttpHeader const& header) {
        return std::ranges::any_of(names, [&](std::string_view name) { return equals_ignoring_case(header.name, name); });
    });
}

Result<void> check_credentials_transport(HttpRequest const& request)
{
    if (request.url.scheme == "http" && !is_loopback_host(request.url.host) && has_header(request, "authorization"))
        return make_error("refused to send an Authorization header over plain http to " + request.url.host
            + ": credentials go over https, or over http only to this machine");
    return {};
}

bool needs_public_address(HttpRequest const& hop)
{
    if (hop.address_rule != AddressRule::public_only)
        return false;
    auto host = std::string_view(hop.url.host);
    // An empty trusted host exempts nothing. The comparison is made for each hop, so a redirect
    // away from the trusted host brings the rule back.
    return hop.trusted_host.empty() || !equals_ignoring_case(host, hop.trusted_host);
}

Result<void> check_address_rule(HttpRequest const& hop)
{
    if (needs_public_address(hop) && hop.url.scheme != "https")
        return make_error("refused to fetch " + hop.url.text + ": an address from an outside answer is fetched over https only");
    return {};
}

bool is_redirect_status(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Result<HttpRequest> redirected_request(HttpRequest const& previous, long status, std::string_view location)
{
    auto target = parse_web_url(location);
    if (!target)
        return make_error("redirect refused: " + target.error());
    // The copy carries the address rule and trusted host along, and shares the body instead of
    // duplicating it.
    HttpRequest next = previous;
    next.url = std::move(target).value();
    // A 301 after PUT keeps its method and body, while a 303 after PUT becomes a GET; HEAD stays
    // HEAD in every case.
    bool const post_becomes_get = (status == 301 || status == 302) && previous.method == "POST";
    bool const see_other = status == 303 && previous.method != "GET" && previous.method != "HEAD";
    if (post_becomes_get || see_other) {
        next.method = "GET";
        next.body.reset();
        remove_headers(next.headers, BODY_HEADERS);
    }
    // Compared with the previous hop, not the first: going from A to B and back to A, the last
    // request no longer has its credentials.
    if (!same_origin(previous.url, next.url))
        remove_headers(next.headers, CREDENTIAL_HEADERS);
    // Runs after the removal above, so a redirect to another origin is not refused for an
    // Authorization header it has already lost.
    SHELL_TRY_VOID(check_credentials_transport(next));
    SHELL_TRY_VOID(check_address_rule(next));
    return next;
}

}
