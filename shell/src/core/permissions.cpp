/*
 * Decides whether a window may run a command, from the grants in the permission tables.
 * check_permission() looks for a grant of that command to that window and, if the grant has
 * scopes, asks url_matches_scope() about the "url" argument.
 */
#include "shell/permissions.h"

namespace shell {

bool url_matches_scope(std::string_view url, std::string_view pattern)
{
    if (pattern.empty())
        return url.empty();
    // Must be tested before the single star, which would otherwise take the first character. Two
    // stars match any run of characters, slashes included.
    if (pattern.starts_with("**")) {
        auto rest = pattern.substr(2);
        for (size_t i = 0; i <= url.size(); ++i) {
            if (url_matches_scope(url.substr(i), rest))
                return true;
        }
        return false;
    }
    if (pattern.front() == '*') {
        auto rest = pattern.substr(1);
        // Running up to and including size() lets the star match nothing or the whole rest.
        for (size_t i = 0; i <= url.size(); ++i) {
            if (url_matches_scope(url.substr(i), rest))
                return true;
            if (i < url.size() && url[i] == '/')
                return false;
        }
        return false;
    }
    return !url.empty() && url.front() == pattern.front() && url_matches_scope(url.substr(1), pattern.substr(1));
}

Result<void> check_permission(std::span<PermissionTable const> tables, std::string_view window,
    std::string_view command, Json const& args)
{
    bool granted = false;
    for (auto const& table : tables) {
        if (table.window != window)
            continue;
        for (auto const& grant : table.grants) {
            if (grant.command != command)
                continue;
            // Remembered only to choose the error text: no grant at all, or an address outside the
            // scopes.
            granted = true;
            // A grant without scopes allows the command whatever its arguments are.
            if (grant.url_scopes.empty())
                return {};
            auto url = args.is_object() && args.contains("url") && args["url"].is_string()
                ? args["url"].get<std::string>()
                : std::string();
            // One matching scope is enough, and when none matches the search goes on, since a
            // later grant of the same command may allow the address.
            for (auto const& scope : grant.url_scopes) {
                if (url_matches_scope(url, scope))
                    return {};
            }
        }
    }
    if (!granted)
        return make_error(std::string(command) + " not allowed: the window " + std::string(window)
            + " has no grant for this command");
    return make_error(std::string(command) + " not allowed: the address is outside the permitted scope");
}

}
