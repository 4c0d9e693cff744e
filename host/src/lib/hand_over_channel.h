#pragma once

#include "shell/result.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace orvel {

// A message, and an answer, longer than this is refused: a path is at most 4096 bytes.
constexpr size_t MAX_HAND_OVER_BYTES = 8192;

// What a second start hands to the running program: the document named on its command line, as an
// absolute path, or none (the window only comes to the front).
struct HandOver {
    std::optional<std::string> path;
    bool operator==(HandOver const&) const = default;
};

// One JSON object, {"open": "/abs/path.pdf"} or {"open": null}.
std::string encode_hand_over(HandOver const& hand_over);
// Comes from another process: refused unless it is exactly that object and its path is one that the
// program would open from its own command line, absolute, without a NUL.
shell::Result<HandOver> decode_hand_over(std::string_view message);

// The socket file of the data folder's program in the runtime folder (a name made from the data folder,
// so that programs of other data folders never meet); an error when the path does not fit a socket
// address.
shell::Result<std::filesystem::path> hand_over_socket_path(std::filesystem::path const& runtime_folder,
    std::filesystem::path const& app_data_dir);

// Takes hand-overs on a Unix-domain socket, on a thread of its own. Only a peer of the same user is
// heard; each message is read to its end within the deadline and up to the size limit, decoded, and given
// to the receiver on the listening thread, whose answer goes back to the peer.
class HandOverListener {
public:
    using Receiver = std::function<shell::Result<void>(HandOver)>;

    // Replaces a socket file left by a program that was killed: the caller holds the data folder's lock.
    static shell::Result<std::unique_ptr<HandOverListener>> start(std::filesystem::path socket, Receiver receiver,
        std::chrono::milliseconds read_deadline);
    ~HandOverListener();

private:
    HandOverListener(std::filesystem::path socket, int listening, int wake, Receiver receiver, std::chrono::milliseconds read_deadline);
    void serve();
    void answer(int connection);

    std::filesystem::path m_socket;
    int m_listening;
    int m_wake; // written once to end the thread
    Receiver m_receiver;
    std::chrono::milliseconds m_read_deadline;
    std::thread m_thread;
};

enum class SendOutcome { delivered, unreachable, refused, no_answer };

struct SendResult {
    SendOutcome outcome;
    std::string text; // why, unless delivered
};

// Sends one hand-over and waits for the answer until the deadline. The listener must be a process of this
// user. "unreachable" means that nothing listens there (yet).
SendResult send_hand_over(std::filesystem::path const& socket, HandOver const& hand_over,
    std::chrono::steady_clock::time_point deadline);

}
