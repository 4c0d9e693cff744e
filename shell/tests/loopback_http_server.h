/*
 * Accepts connections on one thread and serves each on a thread of its own, where the request is
 * parsed, passed to the handler, recorded and answered. A test reads the results through the
 * recorded requests, the count of generated bytes sent and the wait for departed clients. The
 * mutex guards the shared lists and counters that are not atomic. Destruction ends the accepting
 * thread first and then the connections, so no thread outlives the object.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <strings.h>
#include <thread>
#include <utility>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.2 for tests of an HTTP client. Each connection carries one request:
// the server reads it, writes what the test's handler answers and closes the connection.
class LoopbackHttpServer {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    struct Request {
        std::string method;
        std::string target;
        Headers headers{};
        std::string body{};

        std::optional<std::string> header(std::string_view name) const
        {
            for (auto const& [key, value] : headers) {
                // Header names are compared without regard to case. The lengths are compared first
                // because strncasecmp looks at only that many characters and would accept a longer
                // key with the same beginning. The first match wins.
                if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0)
                    return value;
            }
            return std::nullopt;
        }
    };

    // The fields are weighed in a fixed order by write_reply: raw comes first, then a silent hold,
    // then generated bytes, then the body.
    struct Reply {
        int status = 200;
        std::string reason = "OK";
        Headers headers{};
        std::string body{};
        // When not zero, this many bytes of body_byte(i) are streamed instead of `body`.
        std::uint64_t generated_length = 0;
        // When not empty, written exactly as it is instead of a head made from the fields above.
        std::string raw{};
        // Keeps the connection open after the reply (or without any reply) until the client leaves.
        bool hold = false;
    };

    using Handler = std::function<Reply(Request const&)>;

    // The quotient keeps the sequence from repeating every 256 bytes: byte 0 is 0, but byte 256 is
    // (1792 + 1) % 256 = 1. A client's test can compute the expected byte at any offset without
    // storing the body.
    static std::uint8_t body_byte(std::uint64_t index) { return static_cast<std::uint8_t>((index * 7 + index / 251) % 256); }

    explicit LoopbackHttpServer(Handler handler)
        : m_handler(std::move(handler))
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // Port 0 lets the kernel pick a free port, which getsockname then reads back, so several
        // servers can run at once.
        address.sin_port = 0;
        inet_pton(AF_INET, "127.0.0.2", &address.sin_addr);
        socklen_t length = sizeof address;
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || listen(m_listener, 64) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("the loopback HTTP server cannot listen on 127.0.0.2");
        m_port = ntohs(address.sin_port);
        // The thread starts last, when the socket is already listening, so a client can connect as
        // soon as the constructor returns.
        m_acceptor = std::thread([this] { accept_connections(); });
    }

    ~LoopbackHttpServer()
    {
        // The flag is set before the shutdown, because the accepting thread looks at it when
        // accept fails and would otherwise try again.
        m_stopping = true;
        shutdown(m_listener, SHUT_RDWR);
        // Once this thread is gone, no connection or thread can be added, so the lists below are
        // complete.
        m_acceptor.join();
        {
            std::lock_guard lock(m_mutex);
            // Shutting the sockets down wakes threads blocked in recv or send; without it, a held
            // connection would keep the joins below waiting for its client.
            for (int connection : m_open)
                shutdown(connection, SHUT_RDWR);
        }
        for (auto& thread : m_connections)
            thread.join();
        close(m_listener);
    }

    int port() const { return m_port; }
    std::string origin() const { return "http://127.0.0.2:" + std::to_string(m_port); }
    std::string url(std::string_view path) const { return origin() + std::string(path); }

    std::vector<Request> requests() const
    {
        // The list is copied under the lock, since connection threads may still be adding to it.
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    // Counts bytes of generated bodies only, as they are handed to the socket; the client may have
    // received fewer.
    std::uint64_t body_bytes_sent() const { return m_body_bytes_sent; }

    // Waits until the client has closed this many connections that the server was holding open.
    bool wait_for_clients_gone(int count)
    {
        std::unique_lock lock(m_mutex);
        // Gives up after ten seconds and returns false, so a client that never leaves fails the
        // test instead of hanging it.
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_clients_gone >= count; });
    }

private:
    void accept_connections()
    {
        for (;;) {
            int connection = accept(m_listener, nullptr, nullptr);
            if (connection < 0) {
                if (m_stopping)
                    return;
                continue;
            }
            std::lock_guard lock(m_mutex);
            // The descriptor is entered before its thread starts, so the removal at the end of
            // serve cannot come first.
            m_open.insert(connection);
            m_connections.emplace_back([this, connection] { serve(connection); });
        }
    }

    void serve(int connection)
    {
        if (auto request = read_request(connection)) {
            // The handler runs without the lock and on the connection's thread, so calls can
            // overlap and a handler with state of its own must guard it.
            auto reply = m_handler(*request);
            {
                std::lock_guard lock(m_mutex);
                // Recording comes after the handler, which still needs the request, and before the
                // reply, so a client that has its answer can rely on finding the request in the
                // list.
                m_requests.push_back(std::move(*request));
            }
            write_reply(connection, reply);
            if (reply.hold)
                wait_for_client_to_leave(connection);
        }
        {
            std::lock_guard lock(m_mutex);
            // The entry goes before the close, because the kernel may reuse the number and the
            // destructor would then shut down an unrelated descriptor.
            m_open.erase(connection);
        }
        close(connection);
    }

    static std::optional<Request> read_request(int connection)
    {
        std::string data;
        char buffer[65536];
        size_t head_end;
        // A head may arrive in several pieces, so the whole text is searched after each one.
        // Whatever was read past the blank line is the start of the body.
        while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
            auto got = recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                return std::nullopt;
            data.append(buffer, static_cast<size_t>(got));
        }
        Request request;
        auto const request_line_end = data.find("\r\n");
        auto const request_line = data.substr(0, request_line_end);
        auto const first_space = request_line.find(' ');
        request.method = request_line.substr(0, first_space);
        // For "GET /a?b HTTP/1.1" the spaces are at 3 and 8, so 8 - 3 - 1 = 4 characters are taken
        // from position 4: "/a?b".
        request.target = request_line.substr(first_space + 1, request_line.rfind(' ') - first_space - 1);
        // The last header's line break is the one at head_end, so stepping over it ends the loop.
        // A head without headers skips the loop altogether.
        for (size_t line = request_line_end + 2; line < head_end;) {
            auto const end = data.find("\r\n", line);
            auto const text = data.substr(line, end - line);
            auto const colon = text.find(':');
            auto value = text.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            request.headers.emplace_back(text.substr(0, colon), value);
            line = end + 2;
        }
        request.body = data.substr(head_end + 4);
        // A missing length counts as 0, so nothing more is read for such a request.
        auto const length = std::stoull(request.header("Content-Length").value_or("0"));
        while (request.body.size() < length) {
            auto got = recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                return std::nullopt;
            request.body.append(buffer, static_cast<size_t>(got));
        }
        return request;
    }

    bool send_all(int connection, char const* data, size_t size)
    {
        while (size > 0) {
            // One send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a
            // departed client into an error return instead of a signal that would end the test
            // process.
            auto sent = send(connection, data, size, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data += sent;
            size -= static_cast<size_t>(sent);
        }
        return true;
    }

    void write_reply(int connection, Reply const& reply)
    {
        if (!reply.raw.empty()) {
            send_all(connection, reply.raw.data(), reply.raw.size());
            return;
        }
        // A hold with neither headers nor body sends nothing at all, not even a status line, which
        // lets a test keep a client waiting for its answer.
        if (reply.hold && reply.headers.empty() && reply.body.empty())
            return;
        // These two statuses carry no body in HTTP, so no length is announced and nothing follows
        // the head.
        bool const bodiless = reply.status == 204 || reply.status == 304;
        auto const length = reply.generated_length ? reply.generated_length : reply.body.size();
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
        for (auto const& [name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        if (!bodiless)
            head += "Content-Length: " + std::to_string(length) + "\r\n";
        head += "Connection: close\r\n\r\n";
        if (!send_all(connection, head.data(), head.size()) || bodiless)
            return;
        if (!reply.generated_length) {
            send_all(connection, reply.body.data(), reply.body.size());
            return;
        }
        // The body is made block by block, so a very large reply needs only 64 KiB of memory.
        std::vector<char> block(64 * 1024);
        for (std::uint64_t offset = 0; offset < reply.generated_length;) {
            auto const size = std::min<std::uint64_t>(block.size(), reply.generated_length - offset);
            for (std::uint64_t i = 0; i < size; ++i)
                block[i] = static_cast<char>(body_byte(offset + i));
            if (!send_all(connection, block.data(), size))
                return;
            offset += size;
            // Counted only after a whole block went out, so the total stops growing once the
            // client has left.
            m_body_bytes_sent += size;
        }
    }

    void wait_for_client_to_leave(int connection)
    {
        char buffer[4096];
        // Anything the client still sends is discarded; the loop ends when it closes, when the
        // connection fails or when the destructor shuts the socket down.
        while (recv(connection, buffer, sizeof buffer, 0) > 0) {
        }
        // A shutdown by the destructor is not a client leaving, so it is not counted.
        if (m_stopping)
            return;
        std::lock_guard lock(m_mutex);
        ++m_clients_gone;
        m_changed.notify_all();
    }

    Handler m_handler;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<std::uint64_t> m_body_bytes_sent{0};
    std::thread m_acceptor;
    // Mutable so that requests(), which is const, can lock it.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<int> m_open;
    std::vector<std::thread> m_connections;
    std::vector<Request> m_requests;
    int m_clients_gone = 0;
};
