/*
 * Turns an address into the normalised text and origin parts of a WebUrl, and answers questions
 * about hosts and origins. Parsing first refuses foreign schemes by looking at the raw characters,
 * then lets curl's URL parser split the rest, and reads the parts back from it. The origin
 * comparison relies on what parsing has settled: a lower-case scheme and a port that is always
 * filled in. The host check works on the written host alone and looks up no name.
 */
#include "web_url.h"

#include "http_text.h"

#include <curl/curl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <memory>
#include <optional>

namespace shell {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct PartDeleter {
    void operator()(char* part) const { curl_free(part); }
};

// Gives nothing both when the address lacks the part and when curl fails to produce it, so callers
// treat the two alike.
std::optional<std::string> url_part(CURLU* url, CURLUPart which, unsigned flags = 0)
{
    char* raw = nullptr;
    if (curl_url_get(url, which, &raw, flags) != CURLUE_OK)
        return std::nullopt;
    // curl allocates the text and curl_free must release it, even if making the string below
    // throws.
    std::unique_ptr<char, PartDeleter> owned(raw);
    return std::string(raw);
}

}

Result<WebUrl> parse_web_url(std::string_view address)
{
    // The scheme is judged before curl parses the rest, which it reads by each scheme's own rules.
    auto const colon = address.find(':');
    auto const scheme_end = std::find_if_not(address.begin(), address.end(),
        [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
    if (colon != address.npos && address.begin() + colon == scheme_end && colon > 0
        && !equals_ignoring_case(address.substr(0, colon), "http") && !equals_ignoring_case(address.substr(0, colon), "https"))
        return make_error("only http and https addresses can be fetched, not \"" + std::string(address) + "\"");
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url)
        return make_error("out of memory while reading the address");
    // With no flags set curl neither guesses nor supplies a scheme, so an address without one
    // fails here.
    if (auto parsed = curl_url_set(url.get(), CURLUPART_URL, std::string(address).c_str(), 0); parsed != CURLUE_OK)
        return make_error("invalid address \"" + std::string(address) + "\": " + curl_url_strerror(parsed));
    auto scheme = url_part(url.get(), CURLUPART_SCHEME).value_or("");
    if (url_part(url.get(), CURLUPART_USER) || url_part(url.get(), CURLUPART_PASSWORD))
        return make_error("an address with a user name or password cannot be fetched; send credentials in a header");
    // Must come before the whole address is read back below, or the fragment would be part of the
    // text.
    curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
    auto host = url_part(url.get(), CURLUPART_HOST);
    auto port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    auto text = url_part(url.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
    if (!host || host->empty() || !port || !text)
        return make_error("invalid address \"" + std::string(address) + "\": it names no host");
    return WebUrl{.text = std::move(*text), .scheme = std::move(scheme), .host = std::move(*host), .port = std::stol(*port)};
}

bool is_loopback_host(std::string_view host)
{
    // A fully qualified name may end in a dot, so "localhost." counts as "localhost".
    if (host.ends_with('.'))
        host.remove_suffix(1);
    if (equals_ignoring_case(host, "localhost"))
        return true;
    std::string literal(host);
    in_addr v4{};
    if (inet_pton(AF_INET, literal.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    if (literal.size() > 2 && literal.front() == '[' && literal.back() == ']')
        literal = literal.substr(1, literal.size() - 2);
    in6_addr v6{};
    if (inet_pton(AF_INET6, literal.c_str(), &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

bool same_origin(WebUrl const& a, WebUrl const& b)
{
    return a.scheme == b.scheme && a.port == b.port && equals_ignoring_case(a.host, b.host);
}

}
