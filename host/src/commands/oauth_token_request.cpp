/*
 * Posts a sign-in form to a token endpoint with libcurl and returns the response body as text.
 * request_token checks the address first, then encodes the form, runs the transfer and decodes the
 * body by the charset the server named. The HTTP status is not examined, so an error answer from
 * the server reaches the page as text like any other; only a refused address, a bad form or a
 * failed transfer rejects the call. Owning pointers release the curl handle and header list on
 * every return.
 */
#include "oauth_token_request.h"

#include "text_decoding.h"

#include "web_url.h"

#include <curl/curl.h>

#include <array>
#include <memory>

namespace orvel {

namespace {

struct CurlCloser {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListCloser {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// curl_easy_escape returns memory that must go back through curl_free, or null on failure, which
// becomes an empty text. A length of 0 makes it measure the text itself, which for an empty string
// is again 0.
std::string escaped(CURL* handle, std::string const& text)
{
    std::unique_ptr<char, decltype(&curl_free)> part(curl_easy_escape(handle, text.data(), static_cast<int>(text.size())), curl_free);
    return part ? std::string(part.get()) : std::string();
}

// Joins the members in the object's own order: code "a b" followed by state "x" gives
// "code=a%20b&state=x". An empty object gives an empty body, and a member that is not a text fails
// the whole form.
shell::Result<std::string> form_body(CURL* handle, shell::Json const& form)
{
    if (!form.is_object())
        return shell::Error{"form must be an object of texts"};
    std::string body;
    for (auto const& [name, value] : form.items()) {
        if (!value.is_string())
            return shell::Error{"form member " + name + " must be a text"};
        if (!body.empty())
            body += '&';
        body += escaped(handle, name) + '=' + escaped(handle, value.get<std::string>());
    }
    return body;
}

// The charset parameter of a Content-Type value, without quotes; empty when there is none.
std::string charset_of(char const* content_type)
{
    if (!content_type)
        return {};
    // The search runs on a lower-case copy, but the label is cut from the original. Both have the
    // same length, so the position fits both: in `text/html; Charset="UTF-8"` the label starts 8
    // characters after the match and ends up as UTF-8.
    std::string const value = content_type;
    std::string lower;
    for (char c : value)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    auto const at = lower.find("charset=");
    if (at == lower.npos)
        return {};
    auto label = value.substr(at + 8);
    label = label.substr(0, label.find(';'));
    while (!label.empty() && (label.front() == ' ' || label.front() == '"'))
        label.erase(0, 1);
    while (!label.empty() && (label.back() == ' ' || label.back() == '"'))
        label.pop_back();
    return label;
}

// libcurl calls this once for each block of the body. Returning any other count than it was given
// would abort the transfer.
std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* body)
{
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

}

shell::Result<void> check_token_endpoint(std::string_view url)
{
    auto parsed = shell::parse_web_url(url);
    if (!parsed.ok())
        return std::move(parsed).take_error();
    // Plain http passes only when the host is this machine, so the form does not cross a network
    // unencrypted.
    if (parsed->scheme != "https" && !shell::is_loopback_host(parsed->host))
        return shell::Error{"the sign-in address must use https, or http to this machine: " + std::string(url)};
    return {};
}

shell::Result<std::string> request_token(std::string_view url, shell::Json const& form, TokenRequestLimits limits)
{
    if (auto allowed = check_token_endpoint(url); !allowed.ok())
        return std::move(allowed).take_error();
    std::unique_ptr<CURL, CurlCloser> handle(curl_easy_init());
    if (!handle)
        return shell::Error{"the HTTP client could not be made"};
    auto body = form_body(handle.get(), form);
    if (!body.ok())
        return std::move(body).take_error();
    std::unique_ptr<curl_slist, HeaderListCloser> headers(
        curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded"));
    std::string response;
    // libcurl needs a NUL-terminated address, which the view does not promise.
    std::string const address(url);
    std::array<char, CURL_ERROR_SIZE> detail{};
    auto* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed, so the form goes only to the address that was checked.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its time-outs, which would be unsuitable in a program
    // with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    // libcurl keeps this pointer without copying the bytes, so `body` must stay unchanged until
    // the transfer ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail.data());
    auto const code = curl_easy_perform(curl);
    if (code != CURLE_OK)
        return shell::Error{detail[0] ? std::string(detail.data()) : std::string(curl_easy_strerror(code))};
    char const* content_type = nullptr;
    // The pointer belongs to the handle and is null when the server sent no Content-Type;
    // charset_of then returns an empty label.
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type);
    return decode_text(response, charset_of(content_type));
}

void oauth_token_request(shell::Invocation& call, shell::Context&)
{
    shell::Arguments arguments(call);
    auto url = arguments.text("url");
    if (!url.ok())
        return call.responder->reject(url.error());
    auto form = arguments.object("form");
    if (!form.ok())
        return call.responder->reject(form.error());
    auto text = request_token(url.value(), form.value());
    if (!text.ok())
        return call.responder->reject(text.error());
    call.responder->resolve(std::move(text).value());
}

}
