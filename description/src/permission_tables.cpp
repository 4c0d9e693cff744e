/*
 * Builds the table of commands that the page in the window `main` may call. Each plugin's short
 * command names become full names with optional URL patterns, and the lists are joined into one.
 */
#include "description/application_description.h"

namespace orvel {

namespace {

// Joins plugin and command with a dot, so "dialog" and "open" give "dialog.open"; each grant gets
// its own copy of the same URL patterns.
std::vector<shell::Grant> grants_of(std::string_view plugin, std::initializer_list<std::string_view> commands,
    std::vector<std::string> const& url_scopes = {})
{
    std::vector<shell::Grant> grants;
    for (auto command : commands)
        grants.push_back({std::string(plugin) + "." + std::string(command), url_scopes});
    return grants;
}

// Takes `from` by value so that its strings can be moved out.
void append(std::vector<shell::Grant>& to, std::vector<shell::Grant> from)
{
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}

// What the page in the window `main` may call. No fs command writes, removes, renames or copies;
// the opener opens addresses only, never files or folders.
std::vector<shell::PermissionTable> permission_tables()
{
    std::vector<std::string> const web = {"https://**", "http://**"};
    std::vector<shell::Grant> grants;
    append(grants, grants_of("dialog", {"message", "open", "save"}));
    append(grants, grants_of("fs", {"exists", "mkdir", "read_dir", "read_file", "read_text_file",
        "read_text_file_lines", "read_text_file_lines_next"}));
    append(grants, grants_of("sql", {"close", "execute", "load", "recovery", "select"}));
    append(grants, grants_of("store", {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length",
        "load", "reload", "reset", "save", "set", "values"}));
    append(grants, grants_of("http", {"fetch"}, web));
    append(grants, grants_of("http", {"fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"}));
    append(grants, grants_of("opener", {"open_url"}, web));
    // This second grant for opener.open_url adds mailto and tel. They stay out of `web`, which
    // http.fetch shares.
    append(grants, grants_of("opener", {"open_url"}, {"mailto:*", "tel:*", "http://*", "https://*"}));
    append(grants, grants_of("event", {"emit", "emit_to", "listen", "unlisten"}));
    return {shell::PermissionTable{.window = "main", .grants = std::move(grants)}};
}

}
