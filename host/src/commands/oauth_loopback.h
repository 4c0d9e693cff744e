#pragma once

#include "shell/context.h"
#include "shell/invocation.h"
#include "shell/json.h"
#include "shell/result.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace orvel {

// The sign-in result that the provider's redirect carried; a member is empty when its key was absent.
struct OAuthCodePayload {
    std::string code;
    std::string error;
    std::string state;

    shell::Json to_json() const;
};

// "+" is a space, "%" and two hex digits the byte they spell; the bytes are then read as UTF-8.
std::string percent_decode(std::string_view value);

// Reads the redirect's request bytes: the target's query keys `code`, `error` and `state`.
OAuthCodePayload parse_oauth_request(std::string_view request_bytes);

// The whole HTTP answer the browser is shown, head and page.
std::string oauth_answer(OAuthCodePayload const& payload);

// How long a listener waits for the browser before it closes: as long as the page's sign-in waits.
inline constexpr std::chrono::milliseconds OAUTH_LISTENER_IDLE_LIMIT{300'000};

using OAuthCodeSink = std::function<void(OAuthCodePayload const&)>;

// Serves one connection on the listening socket, answers it, hands the result to `sink` and closes;
// after `idle_limit` without a connection it closes with no result.
void oauth_loopback_server(int listener, OAuthCodeSink sink, std::chrono::milliseconds idle_limit);

// Binds a listener to 127.0.0.1 on a port the system picks and serves it on a detached thread;
// answers the port.
shell::Result<int> start_oauth_listener(OAuthCodeSink sink, std::chrono::milliseconds idle_limit = OAUTH_LISTENER_IDLE_LIMIT);

void emit_oauth_code(shell::Context& context, OAuthCodePayload const& payload);

void oauth_loopback_start(shell::Invocation& call, shell::Context& context);

}
