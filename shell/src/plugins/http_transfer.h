#pragma once

#include "http_request.h"
#include "http_response_head.h"

#include "shell/responder.h"
#include "shell/result.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace shell {

// The most one read of a response body answers, and the amount of unread body at which the download
// pauses until the page reads on: a large download never sits in memory at once. Each piece crosses to
// the page as one memory file, whatever its size, so pieces are large: the cost of a download is the
// number of pieces, not their bytes.
inline constexpr std::size_t HTTP_BODY_CHUNK_LIMIT = std::size_t(16) << 20;
// A read waits for a piece this large, or this long after its first byte, before it is answered.
inline constexpr std::size_t HTTP_BODY_PIECE_GATHERED = std::size_t(4) << 20;
inline constexpr std::chrono::milliseconds HTTP_BODY_GATHER_TIME{5};

enum class CancelReason { aborted, body_dropped };

// How long a request may wait for the page with nothing of the page's waiting for it (a body nobody
// reads, a response whose head was never asked for) before it is released as if the page had dropped it.
inline constexpr std::chrono::milliseconds HTTP_IDLE_RELEASE{std::chrono::seconds(60)};

// One request and its response, exchanged by libcurl on a thread of its own, so that a slow server or
// a body the page reads slowly never holds up anything else. Redirects are followed here, hop by hop,
// so that each hop's address and headers pass the same checks as the first.
class HttpTransfer {
public:
    HttpTransfer(std::uint64_t rid, HttpRequest request, std::string user_agent,
        std::chrono::milliseconds idle_limit = HTTP_IDLE_RELEASE);
    ~HttpTransfer();
    HttpTransfer(HttpTransfer const&) = delete;
    HttpTransfer& operator=(HttpTransfer const&) = delete;

    // Starts the exchange; `head` gets the final response head, or the failure as text.
    void send(ResponderPtr head);
    // Answers the next piece of the body as bytes, null after the last piece, or the failure.
    void read_body(ResponderPtr chunk);
    void cancel(CancelReason reason);
    // Cancels the request when the page has left it alone for longer than the idle limit; answers whether it did.
    bool release_if_idle(std::chrono::steady_clock::time_point now);

    // Every answer has been given: the page has nothing left to ask of this request.
    bool settled() const;
    // Its thread has ended or never began, so destroying it does not wait. A request that has not
    // stopped is in flight: it holds a connection.
    bool stopped() const { return m_stopped; }

private:
    struct Curl;
    static std::size_t header_callback(char* line, std::size_t size, std::size_t count, void* self);
    static std::size_t body_callback(char* data, std::size_t size, std::size_t count, void* self);

    void stop(std::unique_lock<std::mutex>& lock, CancelReason reason);
    void run();
    void exchange();
    Result<void> perform_hop(HttpRequest const& hop, std::chrono::milliseconds time_left);
    void on_head_line(std::string_view line, HttpRequest const& hop);
    std::size_t on_body(char const* data, std::size_t size);
    void resume_if_asked();
    void wake();
    void publish_head(HttpResponseHead const& head, std::string const& url);
    void complete();
    void fail(std::string text);
    bool piece_is_ready(std::chrono::steady_clock::time_point now) const;
    bool gathering() const;
    void answer_gathered_piece();
    static void answer_piece(Responder& waiter, Result<ByteFile> piece);

    std::uint64_t const m_rid;
    HttpRequest const m_request;
    std::string const m_user_agent;
    std::chrono::milliseconds const m_idle_limit;
    std::thread m_thread;
    std::atomic<bool> m_stopped{true};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_resume{false};

    mutable std::mutex m_mutex;
    bool m_sent = false;
    bool m_cancelled = false;
    bool m_head_given = false;
    bool m_body_complete = false;
    bool m_paused = false;
    bool m_settled = false;
    ResponderPtr m_head_waiter;
    ResponderPtr m_body_waiter;
    ByteSpool m_body;
    // When the first byte of the piece now gathering arrived.
    std::chrono::steady_clock::time_point m_gathering_since;
    std::optional<std::string> m_failure;
    // Since the page last asked something of the request or was last answered.
    std::chrono::steady_clock::time_point m_idle_since;
    // Made by send and freed by the transfer's thread as it ends; other threads reach it only under the lock.
    std::unique_ptr<Curl> m_curl;

    // Touched by the transfer's own thread only.
    HttpRequest const* m_hop = nullptr;
    ResponseHeadParser m_parser;
    std::optional<HttpResponseHead> m_hop_head;
    bool m_hop_redirects = false;
    std::string m_redirect_url;
    // Why the body could not be kept, when curl stopped for that reason.
    std::string m_write_failure;
    std::array<char, 256> m_error_detail{};
};

}
