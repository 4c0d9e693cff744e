#include "http_transfer.h"

#include "http_request_rules.h"
#include "http_text.h"
#include "public_address.h"

#include "shell/json.h"

#include <curl/curl.h>

#include <tuple>

namespace shell {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr char const* ABORTED_TEXT = "the request was aborted";

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

void append(HeaderList& list, std::string const& line)
{
    auto* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown)
        throw std::bad_alloc();
    list.release();
    list.reset(grown);
}

HeaderList header_list(HttpRequest const& hop)
{
    HeaderList list;
    // curl's syntax for a header with an empty value is "Name;"; "Name:" would remove it.
    for (auto const& header : hop.headers)
        append(list, header.name + (header.value.empty() ? ";" : ": " + header.value));
    // Without these curl would label every body as a form and stall bodies over 1 MiB for a
    // "100 Continue" that many servers never send.
    if (!has_header(hop, "content-type"))
        append(list, "Content-Type:");
    append(list, "Expect:");
    return list;
}

// Browsers send a length with these methods even when the body is empty.
bool sends_length_without_body(std::string_view method) { return method == "POST" || method == "PUT" || method == "PATCH"; }

void set_method(CURL* easy, HttpRequest const& hop)
{
    static char const empty_body[] = "";
    if (hop.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        return;
    }
    if (hop.method == "GET" && !hop.body) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        return;
    }
    if (hop.method != "POST")
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    if (hop.body || sends_length_without_body(hop.method)) {
        bool const filled = hop.body && !hop.body->empty();
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(filled ? hop.body->size() : 0));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, filled ? static_cast<void const*>(hop.body->data()) : empty_body);
    }
}

// Redirects are followed by the transfer itself, hop by hop, so curl never follows one.
void set_transport_options(CURL* easy, HttpRequest const& hop, milliseconds time_left, std::string const& user_agent)
{
    curl_easy_setopt(easy, CURLOPT_URL, hop.url.text.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(hop.connect_timeout.count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(time_left.count()));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A cancelled request must not wait for a host name look-up that is still running.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    // Bodies arrive decoded, as they do in the page's own fetch.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    if (!user_agent.empty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // The system's proxy (http_proxy, https_proxy, no_proxy) carries everything but this machine's own
    // addresses, which no proxy elsewhere could reach.
    if (is_loopback_host(hop.url.host))
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
}

// Opens the socket of a connection only to a public address: a name that resolves to this machine or
// its network, however the address was given, connects nowhere.
curl_socket_t open_public_socket(void* refused, curlsocktype purpose, curl_sockaddr* address)
{
    if (purpose != CURLSOCKTYPE_IPCXN || !is_public_address(&address->addr, address->addrlen)) {
        *static_cast<bool*>(refused) = true;
        return CURL_SOCKET_BAD;
    }
    return ::socket(address->family, address->socktype, address->protocol);
}

// curl's name for the failure, then its account of this one ("Timeout was reached: Operation timed out
// after 200 milliseconds with 0 bytes received").
std::string failure_text(CURLcode code, std::string_view detail)
{
    std::string text = curl_easy_strerror(code);
    while (detail.ends_with('\n'))
        detail.remove_suffix(1);
    if (!detail.empty())
        text += ": " + std::string(detail);
    return text;
}

Json head_json(HttpResponseHead const& head, std::string const& url, std::uint64_t rid)
{
    auto headers = Json::array();
    for (auto const& header : head.headers)
        headers.push_back(Json::array({one_character_per_byte(header.name), one_character_per_byte(header.value)}));
    return Json{{"status", head.status}, {"statusText", one_character_per_byte(head.status_text)}, {"url", url},
        {"headers", std::move(headers)}, {"rid", rid}};
}

}

struct HttpTransfer::Curl {
    Curl()
    {
        // curl's global state is set up once per process, before the first handle, and kept until exit.
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi = curl_multi_init();
        easy = curl_easy_init();
        if (!multi || !easy) {
            curl_easy_cleanup(easy);
            curl_multi_cleanup(multi);
            throw std::bad_alloc();
        }
    }

    ~Curl()
    {
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
    }

    CURLM* multi = nullptr;
    CURL* easy = nullptr;
};

HttpTransfer::HttpTransfer(std::uint64_t rid, HttpRequest request, std::string user_agent, milliseconds idle_limit)
    : m_rid(rid)
    , m_request(std::move(request))
    , m_user_agent(std::move(user_agent))
    , m_idle_limit(idle_limit)
    , m_idle_since(steady_clock::now())
{
}

HttpTransfer::~HttpTransfer()
{
    cancel(CancelReason::aborted);
    if (m_thread.joinable())
        m_thread.join();
}

void HttpTransfer::send(ResponderPtr head)
{
    std::optional<std::string> refusal;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            refusal = ABORTED_TEXT;
        else if (m_sent)
            refusal = "request " + std::to_string(m_rid) + " has already been sent";
        else {
            // The connection and its wake-up channel exist only while the exchange runs.
            m_curl = std::make_unique<Curl>();
            m_head_waiter = head;
        }
        m_sent = true;
    }
    if (refusal)
        return head->reject(std::move(*refusal));
    m_stopped = false;
    try {
        m_thread = std::thread([this] { run(); });
    } catch (...) {
        m_stopped = true;
        throw;
    }
}

void HttpTransfer::read_body(ResponderPtr chunk)
{
    std::optional<std::string> refusal;
    std::optional<Result<ByteFile>> piece;
    {
        std::unique_lock lock(m_mutex);
        if (m_cancelled) {
            refusal = ABORTED_TEXT;
        } else if (!m_head_given) {
            refusal = "request " + std::to_string(m_rid) + " has no response yet: send it and wait for its head first";
        } else if (m_body_waiter) {
            refusal = "a read of the body of request " + std::to_string(m_rid) + " is already waiting";
        } else if (!m_body.empty() && piece_is_ready(steady_clock::now())) {
            piece = m_body.take();
            m_idle_since = steady_clock::now();
        } else if (!m_body.empty()) {
            // The transfer's thread answers once the piece has gathered.
            m_body_waiter = std::move(chunk);
            lock.unlock();
            wake();
            return;
        } else if (m_failure) {
            refusal = *m_failure;
            m_settled = true;
        } else if (m_body_complete) {
            m_settled = true;
        } else {
            m_body_waiter = std::move(chunk);
            return;
        }
    }
    if (refusal)
        return chunk->reject(std::move(*refusal));
    if (!piece)
        return chunk->resolve(nullptr);
    wake();
    answer_piece(*chunk, std::move(*piece));
}

void HttpTransfer::cancel(CancelReason reason)
{
    std::unique_lock lock(m_mutex);
    stop(lock, reason);
}

bool HttpTransfer::release_if_idle(steady_clock::time_point now)
{
    std::unique_lock lock(m_mutex);
    if (m_cancelled || m_head_waiter || m_body_waiter || now - m_idle_since < m_idle_limit)
        return false;
    // Nothing waits, so no answer carries the reason.
    stop(lock, CancelReason::body_dropped);
    return true;
}

// Called with the lock held; answers the waiters after letting it go.
void HttpTransfer::stop(std::unique_lock<std::mutex>& lock, CancelReason reason)
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    m_settled = true;
    m_stop = true;
    auto head = std::move(m_head_waiter);
    auto chunk = std::move(m_body_waiter);
    m_body.clear();
    if (m_curl)
        curl_multi_wakeup(m_curl->multi);
    lock.unlock();
    if (head)
        head->reject(ABORTED_TEXT);
    if (chunk && reason == CancelReason::aborted)
        chunk->reject(ABORTED_TEXT);
    else if (chunk)
        chunk->resolve(nullptr);
}

bool HttpTransfer::settled() const
{
    std::lock_guard lock(m_mutex);
    return m_settled;
}

void HttpTransfer::run()
{
    try {
        exchange();
    } catch (std::exception const& error) {
        fail(std::string("internal error: ") + error.what());
    } catch (...) {
        fail("internal error");
    }
    // A body that has fully arrived holds no connection while it waits for the page.
    std::unique_ptr<Curl> finished;
    {
        std::lock_guard lock(m_mutex);
        finished = std::move(m_curl);
    }
    finished.reset();
    m_stopped = true;
}

void HttpTransfer::exchange()
{
    auto const deadline = steady_clock::now() + m_request.timeout;
    auto hop = m_request;
    for (unsigned redirects = 0;; ++redirects) {
        auto time_left = milliseconds(0);
        if (m_request.timeout.count() > 0) {
            time_left = std::chrono::ceil<milliseconds>(deadline - steady_clock::now());
            if (time_left.count() <= 0)
                return fail("Timeout was reached: the request took longer than " + std::to_string(m_request.timeout.count()) + " ms");
        }
        auto performed = perform_hop(hop, time_left);
        if (m_stop)
            return;
        if (!performed)
            return fail(performed.error());
        if (!m_hop_redirects)
            return complete();
        if (redirects == m_request.max_redirections)
            return fail("too many redirects: more than " + std::to_string(m_request.max_redirections));
        if (m_redirect_url.empty())
            return fail("the redirect from " + hop.url.text + " names no address that can be followed");
        auto next = redirected_request(hop, m_hop_head->status, m_redirect_url);
        if (!next)
            return fail(next.error());
        hop = std::move(next).value();
    }
}

Result<void> HttpTransfer::perform_hop(HttpRequest const& hop, milliseconds time_left)
{
    auto* easy = m_curl->easy;
    curl_easy_reset(easy);
    m_hop = &hop;
    m_parser = {};
    m_hop_head.reset();
    m_hop_redirects = false;
    m_redirect_url.clear();
    m_error_detail[0] = '\0';
    m_write_failure.clear();

    set_transport_options(easy, hop, time_left, m_user_agent);
    set_method(easy, hop);
    auto headers = header_list(hop);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    static_assert(std::tuple_size_v<decltype(m_error_detail)> >= CURL_ERROR_SIZE);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_error_detail.data());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpTransfer::header_callback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpTransfer::body_callback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // Fewer, larger writes into the body's memory file.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(CURL_MAX_READ_SIZE));
    bool address_refused = false;
    if (needs_public_address(hop)) {
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &open_public_socket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &address_refused);
        // The connection opened here is the one checked: not one kept from an earlier hop, and not one to
        // a proxy, which would look up the name itself.
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    }

    CURLcode outcome = CURLE_OK;
    std::string multi_failure;
    curl_multi_add_handle(m_curl->multi, easy);
    while (!m_stop) {
        // A download paused for a page that stopped reading ends here, not only at the page's next call.
        if (release_if_idle(steady_clock::now()))
            break;
        answer_gathered_piece();
        resume_if_asked();
        int running = 0;
        if (auto code = curl_multi_perform(m_curl->multi, &running); code != CURLM_OK) {
            multi_failure = curl_multi_strerror(code);
            break;
        }
        if (running == 0) {
            int queued = 0;
            while (auto* message = curl_multi_info_read(m_curl->multi, &queued)) {
                if (message->msg == CURLMSG_DONE)
                    outcome = message->data.result;
            }
            break;
        }
        curl_multi_poll(m_curl->multi, nullptr, 0, gathering() ? static_cast<int>(HTTP_BODY_GATHER_TIME.count()) : 1000, nullptr);
    }
    if (char* location = nullptr; curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        m_redirect_url = location;
    curl_multi_remove_handle(m_curl->multi, easy);
    m_hop = nullptr;

    if (!multi_failure.empty())
        return make_error(std::move(multi_failure));
    if (address_refused && outcome != CURLE_OK)
        return make_error("refused to connect to " + hop.url.host + ": it is not a public address");
    if (outcome == CURLE_WRITE_ERROR && !m_write_failure.empty())
        return make_error(std::move(m_write_failure));
    if (outcome != CURLE_OK)
        return make_error(failure_text(outcome, m_error_detail.data()));
    if (!m_hop_head)
        return make_error("the answer from " + hop.url.text + " ended before its head was complete");
    return {};
}

std::size_t HttpTransfer::header_callback(char* line, std::size_t size, std::size_t count, void* self)
{
    auto* transfer = static_cast<HttpTransfer*>(self);
    transfer->on_head_line(std::string_view(line, size * count), *transfer->m_hop);
    return size * count;
}

std::size_t HttpTransfer::body_callback(char* data, std::size_t size, std::size_t count, void* self)
{
    return static_cast<HttpTransfer*>(self)->on_body(data, size * count);
}

void HttpTransfer::on_head_line(std::string_view line, HttpRequest const& hop)
{
    // Lines after the final head are trailers of a chunked body: the head has already gone out.
    if (m_hop_head || !m_parser.feed(line))
        return;
    auto const& head = m_parser.head();
    if (head.status < 200)
        return;
    m_hop_head = head;
    m_hop_redirects = m_request.max_redirections > 0 && is_redirect_status(head.status)
        && find_header(head.headers, "location") != nullptr;
    if (!m_hop_redirects)
        publish_head(head, hop.url.text);
}

std::size_t HttpTransfer::on_body(char const* data, std::size_t size)
{
    if (m_stop)
        return 0;
    if (m_hop_redirects)
        return size;
    ResponderPtr waiter;
    std::optional<Result<ByteFile>> piece;
    {
        std::lock_guard lock(m_mutex);
        // curl hands the same bytes again once unpaused, so a piece never grows past the limit.
        if (!m_body.empty() && m_body.size() + size > HTTP_BODY_CHUNK_LIMIT) {
            m_paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        if (m_body.empty())
            m_gathering_since = steady_clock::now();
        if (auto written = m_body.append({reinterpret_cast<std::uint8_t const*>(data), size}); !written) {
            m_write_failure = written.error();
            return 0;
        }
        if (m_body_waiter && piece_is_ready(steady_clock::now())) {
            waiter = std::move(m_body_waiter);
            piece = m_body.take();
            m_idle_since = steady_clock::now();
        }
    }
    if (waiter)
        answer_piece(*waiter, std::move(*piece));
    return size;
}

// Called with the lock held. Each piece costs the page a round trip whatever its size, so a waiting read
// is answered once a large piece has gathered, or a short while after the piece's first byte: a slow
// stream still reaches the page at once, a fast one in few pieces.
bool HttpTransfer::piece_is_ready(steady_clock::time_point now) const
{
    return m_body.size() >= HTTP_BODY_PIECE_GATHERED || m_body_complete || m_failure || m_paused
        || now - m_gathering_since >= HTTP_BODY_GATHER_TIME;
}

bool HttpTransfer::gathering() const
{
    std::lock_guard lock(m_mutex);
    return m_body_waiter && !m_body.empty();
}

void HttpTransfer::answer_gathered_piece()
{
    ResponderPtr waiter;
    std::optional<Result<ByteFile>> piece;
    {
        std::lock_guard lock(m_mutex);
        if (!m_body_waiter || m_body.empty() || !piece_is_ready(steady_clock::now()))
            return;
        waiter = std::move(m_body_waiter);
        piece = m_body.take();
        m_idle_since = steady_clock::now();
    }
    // Room again for a download paused on a full piece.
    m_resume = true;
    answer_piece(*waiter, std::move(*piece));
}

void HttpTransfer::answer_piece(Responder& waiter, Result<ByteFile> piece)
{
    if (!piece)
        return waiter.reject(piece.error());
    waiter.resolve_file(std::move(piece).value());
}

void HttpTransfer::wake()
{
    m_resume = true;
    std::lock_guard lock(m_mutex);
    if (m_curl)
        curl_multi_wakeup(m_curl->multi);
}

// curl may only be unpaused from the thread that runs the transfer.
void HttpTransfer::resume_if_asked()
{
    if (!m_resume.exchange(false))
        return;
    {
        std::lock_guard lock(m_mutex);
        if (!m_paused)
            return;
        m_paused = false;
    }
    curl_easy_pause(m_curl->easy, CURLPAUSE_CONT);
}

void HttpTransfer::publish_head(HttpResponseHead const& head, std::string const& url)
{
    ResponderPtr waiter;
    {
        std::lock_guard lock(m_mutex);
        m_head_given = true;
        waiter = std::move(m_head_waiter);
        m_idle_since = steady_clock::now();
    }
    if (waiter)
        waiter->resolve(head_json(head, url, m_rid));
}

void HttpTransfer::complete()
{
    ResponderPtr waiter;
    std::optional<Result<ByteFile>> piece;
    {
        std::lock_guard lock(m_mutex);
        m_body_complete = true;
        if (m_body_waiter && m_body.empty()) {
            waiter = std::move(m_body_waiter);
            m_settled = true;
        } else if (m_body_waiter) {
            waiter = std::move(m_body_waiter);
            piece = m_body.take();
        }
        m_idle_since = steady_clock::now();
    }
    if (waiter && piece)
        answer_piece(*waiter, std::move(*piece));
    else if (waiter)
        waiter->resolve(nullptr);
}

void HttpTransfer::fail(std::string text)
{
    ResponderPtr head;
    ResponderPtr chunk;
    std::optional<Result<ByteFile>> piece;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
        m_failure = text;
        m_idle_since = steady_clock::now();
        if (!m_head_given) {
            head = std::move(m_head_waiter);
            m_settled = true;
        } else if (m_body_waiter && m_body.empty()) {
            chunk = std::move(m_body_waiter);
            m_settled = true;
        } else if (m_body_waiter) {
            // What arrived before the failure goes first; the next read answers the failure.
            chunk = std::move(m_body_waiter);
            piece = m_body.take();
        }
    }
    if (head)
        head->reject(text);
    if (chunk && piece)
        answer_piece(*chunk, std::move(*piece));
    else if (chunk)
        chunk->reject(std::move(text));
}

}
