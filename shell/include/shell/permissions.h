#pragma once

#include "shell/description.h"
#include "shell/json.h"
#include "shell/result.h"

#include <span>
#include <string_view>

namespace shell {

// Refuses a plugin or core command that the window was not granted, and a call whose `url` argument
// lies outside the grant's address patterns.
Result<void> check_permission(std::span<PermissionTable const> tables, std::string_view window,
    std::string_view command, Json const& args);

// Matches an address against a pattern in which "**" stands for any text and "*" for any text
// without "/".
bool url_matches_scope(std::string_view url, std::string_view pattern);

}
