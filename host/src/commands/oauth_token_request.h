#pragma once

#include "shell/context.h"
#include "shell/invocation.h"
#include "shell/json.h"
#include "shell/result.h"

#include <chrono>
#include <string>
#include <string_view>

namespace orvel {

struct TokenRequestLimits {
    std::chrono::milliseconds connect{std::chrono::seconds(10)};
    std::chrono::milliseconds total{std::chrono::seconds(30)};
};

// Tokens and codes travel only where nobody else can read them: https, or plain http to this machine.
shell::Result<void> check_token_endpoint(std::string_view url);

// POSTs the form's text members, URL-form-encoded, and answers the response body decoded by its
// charset, whatever the status. Redirects are not followed: the form would go on to another address.
shell::Result<std::string> request_token(std::string_view url, shell::Json const& form, TokenRequestLimits limits = {});

void oauth_token_request(shell::Invocation& call, shell::Context& context);

}
