#include "oauth_loopback.h"

#include "text_decoding.h"

#include "shell/os_error.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <thread>

namespace orvel {

namespace {

constexpr size_t REQUEST_BUFFER_SIZE = 8192;

// Gives 0 to 15, or -1 for a character that is no hex digit, which percent_decode uses as its
// test.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Returns the second word of the first line: "GET /?code=a HTTP/1.1" gives "/?code=a". A line with
// fewer than two words gives "/". The result can point into `text`, so `text` must outlive it.
std::string_view request_target(std::string_view text)
{
    auto const line = text.substr(0, text.find('\n'));
    auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
    size_t cursor = 0;
    for (int word = 0; cursor < line.size(); ++word) {
        while (cursor < line.size() && is_blank(line[cursor]))
            ++cursor;
        auto const start = cursor;
        while (cursor < line.size() && !is_blank(line[cursor]))
            ++cursor;
        if (cursor == start)
            break;
        if (word == 1)
            return line.substr(start, cursor - start);
    }
    return "/";
}

// Works in one pass over the input, so the ampersands it writes are not escaped again.
std::string escape_html(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// send may take only part of the bytes, so the loop drops what was sent and goes on. MSG_NOSIGNAL
// makes a closed connection an error return; otherwise SIGPIPE could end the whole program.
void write_all(int connection, std::string_view bytes)
{
    while (!bytes.empty()) {
        auto const sent = send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
}

// Waits for a connection for at most `idle_limit`; -1 when none came or accepting failed.
int accept_within(int listener, std::chrono::milliseconds idle_limit)
{
    // A fixed deadline on the steady clock keeps interrupted or repeated polls from extending the
    // wait, and changes to the system time do not affect it.
    auto const deadline = std::chrono::steady_clock::now() + idle_limit;
    for (;;) {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return -1;
        pollfd waiting{.fd = listener, .events = POLLIN, .revents = 0};
        // Each poll waits at most 60 seconds, which also keeps the value within int. A limit of
        // 300,000 ms takes several rounds.
        auto const ready = poll(&waiting, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
        if (ready < 0 && errno != EINTR)
            return -1;
        if (ready > 0)
            return accept(listener, nullptr, nullptr);
    }
}

}

shell::Json OAuthCodePayload::to_json() const
{
    auto json = shell::Json::object();
    json["code"] = code;
    json["error"] = error;
    json["state"] = state;
    return json;
}

std::string percent_decode(std::string_view value)
{
    std::string bytes;
    bytes.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '+') {
            // An escape needs two characters after the "%". "a%2Fb+c" becomes "a/b c", while "%4"
            // and "%zz" stay as written.
            bytes += ' ';
        } else if (value[i] == '%' && i + 2 < value.size() && hex_digit(value[i + 1]) >= 0 && hex_digit(value[i + 2]) >= 0) {
            bytes += static_cast<char>(hex_digit(value[i + 1]) * 16 + hex_digit(value[i + 2]));
            i += 2;
        } else {
            bytes += value[i];
        }
    }
    // Decoding waits until all bytes are joined, because one UTF-8 character can span several
    // escapes, as in "%C3%A9".
    return decode_text(bytes);
}

OAuthCodePayload parse_oauth_request(std::string_view request_bytes)
{
    // `target`, `query` and the pieces are views into this string, so it must live until the loop
    // ends.
    auto const text = decode_text(request_bytes);
    auto const target = request_target(text);
    auto const mark = target.find('?');
    auto query = mark == target.npos ? std::string_view{} : target.substr(mark + 1);
    OAuthCodePayload payload;
    while (true) {
        auto const end = query.find('&');
        auto const piece = query.substr(0, end);
        // Only the first "=" splits a piece, so a value may contain more of them. A piece without
        // one is a key with an empty value. When a key is repeated, the last one counts.
        auto const equals = piece.find('=');
        auto const key = piece.substr(0, equals);
        auto const value = equals == piece.npos ? std::string_view{} : piece.substr(equals + 1);
        if (key == "code")
            payload.code = percent_decode(value);
        else if (key == "error")
            payload.error = percent_decode(value);
        else if (key == "state")
            payload.state = percent_decode(value);
        // The test comes after the piece is handled, so the last piece is read too; an empty query
        // passes through once and matches nothing.
        if (end == query.npos)
            break;
        query.remove_prefix(end + 1);
    }
    return payload;
}

std::string oauth_answer(OAuthCodePayload const& payload)
{
    // An error outweighs a code, and a request with neither counts as failed.
    bool const linked = payload.error.empty() && !payload.code.empty();
    std::string page = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Orvel</title></head>"
                       "<body style=\"font-family:-apple-system,Segoe UI,sans-serif;text-align:center;padding-top:90px;color:#2b2b2b\"><h2>";
    page += linked ? "Orvel is now linked \u2713" : "Linking failed \u2715";
    page += "</h2><p style=\"color:#666\">";
    // The error text comes from the request's query, so it is escaped before it enters the page.
    page += linked ? std::string("You can close this tab and return to Orvel.")
                   : escape_html(payload.error) + ". You can close this tab and try again.";
    page += "</p></body></html>";
    // Content-Length counts bytes, as size() does; the check mark alone takes three in UTF-8.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(page.size())
        + "\r\nConnection: close\r\n\r\n" + page;
}

void oauth_loopback_server(int listener, OAuthCodeSink sink, std::chrono::milliseconds idle_limit)
{
    int const connection = accept_within(listener, idle_limit);
    if (connection < 0) {
        close(listener);
        return;
    }
    std::array<char, REQUEST_BUFFER_SIZE> buffer{};
    ssize_t got;
    do {
        got = recv(connection, buffer.data(), buffer.size(), 0);
    } while (got < 0 && errno == EINTR);
    // A failed or empty read becomes an empty payload: the browser sees the failure page and the
    // sink is still called.
    auto const payload = parse_oauth_request(std::string_view(buffer.data(), got > 0 ? static_cast<size_t>(got) : 0));
    write_all(connection, oauth_answer(payload));
    // An exception that left this thread's function would end the program, so it stops here and
    // both sockets still get closed.
    try {
        sink(payload);
    } catch (...) {
        // The page learns nothing, and its sign-in ends by its own time-out.
    }
    close(connection);
    close(listener);
}

shell::Result<int> start_oauth_listener(OAuthCodeSink sink, std::chrono::milliseconds idle_limit)
{
    int const listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return shell::Error(shell::os_error_text(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the system choose a free port; getsockname then writes the chosen one into
    // `address`. Since listen has already succeeded, a browser can connect before the thread
    // reaches its wait.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 8) != 0
        || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // close can change errno, so it is saved first.
        auto const error = errno;
        close(listener);
        return shell::Error(shell::os_error_text(error));
    }
    try {
        std::thread(oauth_loopback_server, listener, std::move(sink), idle_limit).detach();
    } catch (std::system_error const& error) {
        // No thread took over the listener, so it is closed here.
        close(listener);
        return shell::Error(error.what());
    }
    // The port is stored in network byte order and is converted before it goes to the page.
    return static_cast<int>(ntohs(address.sin_port));
}

void emit_oauth_code(shell::Context& context, OAuthCodePayload const& payload)
{
    context.emit("oauth-code", payload.to_json());
}

void oauth_loopback_start(shell::Invocation& call, shell::Context& context)
{
    auto port = start_oauth_listener([&context](OAuthCodePayload const& payload) { emit_oauth_code(context, payload); });
    if (!port.ok()) {
        call.responder->reject(port.error());
        return;
    }
    call.responder->resolve(port.value());
}

}
