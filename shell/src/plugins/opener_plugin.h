#pragma once

#include "shell/plugin.h"
#include "shell/result.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace shell {

// The address as it goes to the system's default handler (its scheme in lower case), when it may: http
// and https addresses that name a host, mailto addresses that name someone and no attachment, tel
// addresses that name a number. Never a file, a folder or another scheme, whatever the permission scopes
// say: a file handed to the system's handler could be a program.
Result<std::string> openable_url(std::string_view url);

// Hands addresses and files to the system's default handler (the user's browser, mail program, PDF
// viewer) without waiting for it. The page's command is open_url {url}; the page script takes over the
// clicks on links that ask for a new window.
class OpenerPlugin final : public Plugin {
public:
    // Far above any real address, and below what one argument of a started program may hold.
    static constexpr std::size_t max_url_length = 64 * 1024;

    std::string_view name() const override { return "opener"; }
    std::string page_script() const override;
    bool handle(std::string_view command, Invocation& call, Context& context) override;

    // Opens a regular file with the default handler of its type, returning once the handler has been
    // started. For the host's own files (print copies); the page has no command that reaches it.
    Result<void> open_path(std::filesystem::path const& path) const;
};

}
