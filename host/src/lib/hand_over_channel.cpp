/*
 * Carries a request to open a document, or to open none, from one program to another that listens
 * on a Unix stream socket. The sender writes one JSON message and shuts down its writing side,
 * which marks the message's end; the listener's thread reads up to there, decodes, calls the
 * receiver and sends back a JSON answer. Each side checks that the other runs under the same user
 * id before it reads or writes a message. Connections are served one after another, so a slow
 * receiver holds up the next sender.
 */
#include "hand_over_channel.h"

#include "setup_pending_open.h"

#include "file_descriptor.h"
#include "shell/json.h"
#include "shell/os_error.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace orvel {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t MAX_PATH_BYTES = 4096;

// Answers nothing for an empty path or one that does not fit sun_path together with its closing
// zero. Linux gives that field 108 bytes, so a path of 107 bytes is the longest that passes.
std::optional<sockaddr_un> socket_address(std::filesystem::path const& socket)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    auto const& text = socket.native();
    if (text.empty() || text.size() >= sizeof(address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// The user id comes from the kernel's record of the connection, not from anything the peer sends.
// A failed query counts as a different user.
bool peer_is_this_user(int connection)
{
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof(peer)
        && peer.uid == ::geteuid();
}

// A deadline already passed gives 0, which makes poll look once and return; a negative timeout
// would make it wait without end. Fractions are cut off, so 0.9 ms left also gives 0.
int milliseconds_until(Clock::time_point deadline)
{
    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// Only `complete` means the sender has closed its side; with the other endings the text collected
// so far may be cut short.
enum class ReadEnd { complete, too_long, timed_out, interrupted, failed };

// Reads to the end of the stream; `interrupt` (or -1) ends the wait early when it becomes readable.
ReadEnd read_to_end(int fd, std::string& text, Clock::time_point deadline, int interrupt)
{
    std::array<char, 4096> buffer;
    for (;;) {
        pollfd watched[2] = {{fd, POLLIN, 0}, {interrupt, POLLIN, 0}};
        int const ready = ::poll(watched, interrupt >= 0 ? 2 : 1, milliseconds_until(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return ReadEnd::failed;
        if (ready == 0)
            return ReadEnd::timed_out;
        // Looked at before the data, so a listener that is shutting down stops even while a sender
        // keeps writing.
        if (interrupt >= 0 && watched[1].revents)
            return ReadEnd::interrupted;
        auto const count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count < 0)
            return ReadEnd::failed;
        if (count == 0)
            return ReadEnd::complete;
        // Tested before appending, so the text never grows past the limit; a message of exactly
        // MAX_HAND_OVER_BYTES still passes.
        if (text.size() + static_cast<size_t>(count) > MAX_HAND_OVER_BYTES)
            return ReadEnd::too_long;
        text.append(buffer.data(), static_cast<size_t>(count));
    }
}

bool write_all(int fd, std::string_view text, Clock::time_point deadline)
{
    while (!text.empty()) {
        // MSG_NOSIGNAL makes a closed peer show up as an error from send, where SIGPIPE would by
        // default end the process.
        auto const count = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (count > 0) {
            text.remove_prefix(static_cast<size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno != EAGAIN)
            return false;
        // Reached when the socket has no room for more: wait until it can take bytes again, then
        // send the rest.
        pollfd watched{fd, POLLOUT, 0};
        if (::poll(&watched, 1, milliseconds_until(deadline)) <= 0)
            return false;
    }
    return true;
}

// The replace handler puts U+FFFD where an error text holds invalid UTF-8, on which dump would
// otherwise throw.
std::string answer_text(shell::Result<void> const& result)
{
    return result ? shell::Json{{"ok", true}}.dump() : shell::Json{{"error", result.error()}}.dump(-1, ' ', false, shell::Json::error_handler_t::replace);
}

}

std::string encode_hand_over(HandOver const& hand_over)
{
    shell::Json message{{"open", hand_over.path ? shell::Json(*hand_over.path) : shell::Json(nullptr)}};
    return message.dump(-1, ' ', false, shell::Json::error_handler_t::replace);
}

// Accepts only an object whose single member is `open`. With null it gives an empty HandOver;
// {"open":"a/b"} is refused because the path does not start with a slash, and an absolute path
// must also pass names_supported_document.
shell::Result<HandOver> decode_hand_over(std::string_view message)
{
    if (message.size() > MAX_HAND_OVER_BYTES)
        return shell::make_error("the hand-over message is too long");
    // With exceptions turned off, malformed text gives a discarded value, which the next check
    // turns into an error.
    auto const json = shell::Json::parse(message, nullptr, false);
    if (json.is_discarded() || !json.is_object() || json.size() != 1 || !json.contains("open"))
        return shell::make_error("not a hand-over message");
    auto const& open = json["open"];
    if (open.is_null())
        return HandOver{};
    if (!open.is_string())
        return shell::make_error("not a hand-over message");
    auto path = open.get<std::string>();
    // A zero byte inside the path would end it early for C interfaces, so the name checked here
    // and the file opened could differ.
    if (path.size() > MAX_PATH_BYTES || path.find('\0') != std::string::npos || !path.starts_with('/'))
        return shell::make_error("the handed-over path is not an absolute path");
    if (!names_supported_document(path))
        return shell::make_error("the handed-over path names no document the reader opens");
    return HandOver{std::move(path)};
}

// Hashing the data folder gives programs with the same folder the same socket name, and shortens a
// folder path of any length to 16 hex digits.
shell::Result<std::filesystem::path> hand_over_socket_path(std::filesystem::path const& runtime_folder,
    std::filesystem::path const& app_data_dir)
{
    // FNV-1a: the same name in every build, for the next start to replace the socket a killed program left.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : app_data_dir.native()) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    // "instance-" takes 9 characters and the hash 16, so 25 and the closing zero fit.
    char name[32];
    std::snprintf(name, sizeof(name), "instance-%016llx", static_cast<unsigned long long>(hash));
    auto socket = runtime_folder / name;
    if (!socket_address(socket))
        return shell::make_error("the socket path " + socket.string() + " is too long for a socket address");
    return socket;
}

// Sets up the socket and the wake descriptor before the object exists, so their failures come back
// as a result. The FileDescriptor objects own the descriptors until release() hands them to the
// listener.
shell::Result<std::unique_ptr<HandOverListener>> HandOverListener::start(std::filesystem::path socket, Receiver receiver,
    std::chrono::milliseconds read_deadline)
{
    auto address = socket_address(socket);
    if (!address)
        return shell::make_error("the socket path " + socket.string() + " is too long for a socket address");
    shell::FileDescriptor listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listening.get() < 0)
        return shell::make_error("cannot make a socket: " + shell::os_error_text(errno));
    // bind refuses a name that already exists, even when nobody listens there any more, so the old
    // entry goes first. This would equally take the name from a listener that is still running.
    if (::unlink(socket.c_str()) != 0 && errno != ENOENT)
        return shell::make_error("cannot remove the old socket " + socket.string() + ": " + shell::os_error_text(errno));
    // Closed to others from its first moment (the folder is private too).
    auto const old_mask = ::umask(077);
    int const bound = ::bind(listening.get(), reinterpret_cast<sockaddr const*>(&*address), sizeof(*address));
    // Kept at once, since later calls may change errno before the message is put together.
    int const bind_error = errno;
    ::umask(old_mask);
    if (bound != 0)
        return shell::make_error("cannot listen on " + socket.string() + ": " + shell::os_error_text(bind_error));
    if (::listen(listening.get(), 8) != 0)
        return shell::make_error("cannot listen on " + socket.string() + ": " + shell::os_error_text(errno));
    shell::FileDescriptor wake(::eventfd(0, EFD_CLOEXEC));
    if (wake.get() < 0)
        return shell::make_error("cannot make an event descriptor: " + shell::os_error_text(errno));
    return std::unique_ptr<HandOverListener>(new HandOverListener(std::move(socket), listening.release(), wake.release(),
        std::move(receiver), read_deadline));
}

// The thread runs serve() straight away, so the members it uses must be initialised before
// m_thread. That order follows their declaration in the class, not this list.
HandOverListener::HandOverListener(std::filesystem::path socket, int listening, int wake, Receiver receiver,
    std::chrono::milliseconds read_deadline)
    : m_socket(std::move(socket))
    , m_listening(listening)
    , m_wake(wake)
    , m_receiver(std::move(receiver))
    , m_read_deadline(read_deadline)
    , m_thread([this] { serve(); })
{
}

// The wake counter is never read back, so it stays readable and ends both a read in progress and
// the loop in serve(). A receiver call under way is waited for. The join has to come before the
// closes because the thread still polls these descriptors.
HandOverListener::~HandOverListener()
{
    std::uint64_t one = 1;
    (void)!::write(m_wake, &one, sizeof(one));
    m_thread.join();
    ::unlink(m_socket.c_str());
    ::close(m_listening);
    ::close(m_wake);
}

void HandOverListener::serve()
{
    for (;;) {
        pollfd watched[2] = {{m_listening, POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "the hand-over socket stopped: %s\n", shell::os_error_text(errno).c_str());
            return;
        }
        // Checked before accepting, so connections still queued at shutdown are not served.
        if (watched[1].revents)
            return;
        shell::FileDescriptor connection(::accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.get() >= 0)
            answer(connection.get());
    }
}

// A connection that is interrupted or fails is closed without a reply, while a message that is too
// long, late or malformed is answered with an error. The receiver runs here, on the listener's
// thread, and its result becomes the reply.
void HandOverListener::answer(int connection)
{
    if (!peer_is_this_user(connection))
        return; // closed unheard
    std::string message;
    auto const end = read_to_end(connection, message, Clock::now() + m_read_deadline, m_wake);
    if (end == ReadEnd::interrupted || end == ReadEnd::failed)
        return;
    shell::Result<void> result;
    if (end == ReadEnd::too_long)
        result = shell::make_error("the hand-over message is too long");
    else if (end == ReadEnd::timed_out)
        result = shell::make_error("the hand-over message did not end in time");
    else if (auto hand_over = decode_hand_over(message); !hand_over)
        result = std::move(hand_over).take_error();
    else
        result = m_receiver(std::move(hand_over).value());
    write_all(connection, answer_text(result), Clock::now() + m_read_deadline);
}

// One deadline covers the whole exchange instead of starting afresh for each step. After
// connecting, `no_answer` stands for a message that could not be sent or a reply that came too
// late, and `refused` for a peer of another user, an unusable reply or an error sent back.
SendResult send_hand_over(std::filesystem::path const& socket, HandOver const& hand_over, Clock::time_point deadline)
{
    auto address = socket_address(socket);
    if (!address)
        return {SendOutcome::unreachable, "the socket path " + socket.string() + " is too long for a socket address"};
    shell::FileDescriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (connection.get() < 0)
        return {SendOutcome::unreachable, "cannot make a socket: " + shell::os_error_text(errno)};
    if (::connect(connection.get(), reinterpret_cast<sockaddr const*>(&*address), sizeof(*address)) != 0) {
        // A full backlog: the listener is there but busy, as good as not answering yet.
        if (errno != EAGAIN && errno != EINPROGRESS)
            return {SendOutcome::unreachable, "cannot reach " + socket.string() + ": " + shell::os_error_text(errno)};
        pollfd watched{connection.get(), POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof(error);
        if (::poll(&watched, 1, milliseconds_until(deadline)) <= 0)
            return {SendOutcome::no_answer, "no answer from " + socket.string()};
        if (::getsockopt(connection.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return {SendOutcome::unreachable, "cannot reach " + socket.string() + ": " + shell::os_error_text(error)};
    }
    if (!peer_is_this_user(connection.get()))
        return {SendOutcome::refused, "the program listening on " + socket.string() + " is not this user's"};
    // Ending the writing side gives the listener its end of stream, without which it would read on
    // until its own deadline. The reading side stays open for the reply.
    if (!write_all(connection.get(), encode_hand_over(hand_over), deadline) || ::shutdown(connection.get(), SHUT_WR) != 0)
        return {SendOutcome::no_answer, "no answer from " + socket.string()};
    std::string reply;
    auto const end = read_to_end(connection.get(), reply, deadline, -1);
    if (end == ReadEnd::timed_out)
        return {SendOutcome::no_answer, "no answer from " + socket.string()};
    auto const json = shell::Json::parse(reply, nullptr, false);
    if (end != ReadEnd::complete || !json.is_object())
        return {SendOutcome::refused, "no valid answer from " + socket.string()};
    if (json.value("ok", false) == true)
        return {SendOutcome::delivered, {}};
    auto const error = json.contains("error") && json["error"].is_string() ? json["error"].get<std::string>() : "no reason given";
    return {SendOutcome::refused, error};
}

}
