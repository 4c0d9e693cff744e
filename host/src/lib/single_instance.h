#pragma once

#include "hand_over_channel.h"
#include "instance_lock.h"

#include "shell/paths.h"
#include "shell/result.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace orvel {

// How long a second start waits for the running program to take its hand-over.
constexpr std::chrono::seconds HAND_OVER_DEADLINE{5};

// The lock file of the data folder's one program.
std::filesystem::path instance_lock_file(shell::Paths const& paths);

// What a second start hands over: the first document on its command line, made absolute (the running
// program has another working folder), or none.
HandOver hand_over_of_arguments(std::span<std::string const> arguments);

// The start's part in the data folder: the lock, when this start is the one program of the data folder, or
// the result of handing the document over to the program that holds it. A holder that is still starting
// (nothing recorded yet, nothing listening yet) is asked again until the deadline; a holder that ends
// meanwhile leaves the lock to this start.
using Claim = std::variant<InstanceLock, SendResult>;
shell::Result<Claim> claim_data_folder(std::filesystem::path const& lock_file, HandOver const& hand_over,
    std::chrono::steady_clock::time_point deadline);

// Called by the data folder's program: listens in the runtime folder and records the socket in the lock file,
// for later starts to find. An error leaves the program running without hand-overs.
shell::Result<std::unique_ptr<HandOverListener>> listen_for_hand_overs(InstanceLock& lock, shell::Paths const& paths,
    HandOverListener::Receiver receiver);

}
