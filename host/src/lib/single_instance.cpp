/*
 * Decides which start owns a data folder and carries the document of any other start to the owner.
 * claim_data_folder alternates between trying the lock and sending to the address recorded beside
 * it, until one of them settles the matter or the deadline is near. The owner then calls
 * listen_for_hand_overs, which records the address that later starts read.
 */
#include "single_instance.h"

#include "runtime_folder.h"
#include "setup_pending_open.h"

#include <thread>

namespace orvel {

namespace {

constexpr std::chrono::milliseconds ASK_AGAIN_AFTER{50};
// A hand-over a peer has not finished sending by then is given up.
constexpr std::chrono::milliseconds HAND_OVER_READ_DEADLINE{2000};

}

std::filesystem::path instance_lock_file(shell::Paths const& paths) { return paths.app_data_dir / "instance.lock"; }

HandOver hand_over_of_arguments(std::span<std::string const> arguments)
{
    auto document = find_document_argument(arguments);
    if (!document)
        return {};
    std::error_code error;
    auto absolute = std::filesystem::absolute(*document, error);
    if (error)
        return {};
    return HandOver{absolute.lexically_normal().string()};
}

shell::Result<Claim> claim_data_folder(std::filesystem::path const& lock_file, HandOver const& hand_over,
    std::chrono::steady_clock::time_point deadline)
{
    SendResult last{SendOutcome::no_answer, "the running program recorded no address"};
    for (;;) {
        auto lock = SHELL_TRY(InstanceLock::acquire(lock_file));
        if (lock)
            return Claim(std::move(*lock));
        auto const address = recorded_address(lock_file);
        if (!address.empty()) {
            last = send_hand_over(address, hand_over, deadline);
            // Only an unreachable peer is worth another round; any other outcome is final and goes
            // to the caller.
            if (last.outcome != SendOutcome::unreachable)
                return Claim(std::move(last));
        }
        // Gives up rather than sleep up to or past the deadline: with 30 ms left, a 50 ms pause no
        // longer fits.
        if (std::chrono::steady_clock::now() + ASK_AGAIN_AFTER >= deadline) {
            last.outcome = SendOutcome::no_answer;
            return Claim(std::move(last));
        }
        std::this_thread::sleep_for(ASK_AGAIN_AFTER);
    }
}

shell::Result<std::unique_ptr<HandOverListener>> listen_for_hand_overs(InstanceLock& lock, shell::Paths const& paths,
    HandOverListener::Receiver receiver)
{
    auto const folder = SHELL_TRY(ensure_runtime_folder(paths));
    auto socket = SHELL_TRY(hand_over_socket_path(folder, paths.app_data_dir));
    auto listener = SHELL_TRY(HandOverListener::start(socket, std::move(receiver), HAND_OVER_READ_DEADLINE));
    // Recorded after the listener has started, so a start that reads this address does not get
    // there first.
    SHELL_TRY_VOID(lock.record_address(socket.string()));
    return listener;
}

}
