#include "fs_plugin.h"

#include "guarded_task.h"
#include "shell/os_error.h"
#include "regular_file.h"

#include "shell/context.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <glib.h>
#include <sys/stat.h>

namespace shell {

namespace {

// Text for the page must be valid UTF-8: each byte that does not decode becomes U+FFFD. NUL bytes are kept
// (GLib's validation stops at them, so they are stepped over here).
std::string valid_utf8(char const* data, std::size_t size)
{
    std::string text;
    text.reserve(size);
    char const* const end = data + size;
    while (data < end) {
        char const* valid_end = nullptr;
        g_utf8_validate(data, static_cast<gssize>(end - data), &valid_end);
        text.append(data, valid_end);
        if (valid_end == end)
            break;
        text.append(*valid_end == '\0' ? std::string_view("\0", 1) : std::string_view("\xEF\xBF\xBD"));
        data = valid_end + 1;
    }
    return text;
}

// The open file itself is the answer: its bytes go to the page without passing through this process.
void read_file(std::string const& path, Responder& responder)
{
    auto file = open_regular_file(path, FsPlugin::max_file_size);
    file ? responder.resolve_file(std::move(file.value())) : responder.reject(file.error());
}

void read_text_file(std::string const& path, Responder& responder)
{
    auto bytes = read_regular_file(path, FsPlugin::max_file_size);
    if (!bytes)
        return responder.reject(bytes.error());
    responder.resolve(valid_utf8(reinterpret_cast<char const*>(bytes->data()), bytes->size()));
}

void exists(std::string const& path, Responder& responder)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0)
        return responder.resolve(true);
    if (errno == ENOENT || errno == ENOTDIR)
        return responder.resolve(false);
    responder.reject("cannot check " + path + ": " + os_error_text(errno));
}

// Entries by name; a link counts as what it points to, and says that it is a link.
void read_dir(std::string const& path, Responder& responder)
{
    auto* folder = ::opendir(path.c_str());
    if (!folder)
        return responder.reject("cannot read the folder " + path + ": " + os_error_text(errno));
    std::vector<std::pair<std::string, Json>> entries;
    while (auto* entry = ::readdir(folder)) {
        std::string_view const name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat link {};
        if (::fstatat(::dirfd(folder), entry->d_name, &link, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone since the listing
        struct stat target = link;
        bool const is_symlink = S_ISLNK(link.st_mode);
        bool const resolves = !is_symlink || ::fstatat(::dirfd(folder), entry->d_name, &target, 0) == 0;
        auto display_name = valid_utf8(name.data(), name.size());
        entries.emplace_back(std::string(name), Json{
            {"name", display_name},
            {"isDirectory", resolves && S_ISDIR(target.st_mode)},
            {"isFile", resolves && S_ISREG(target.st_mode)},
            {"isSymlink", is_symlink},
        });
    }
    ::closedir(folder);
    std::sort(entries.begin(), entries.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
    auto answer = Json::array();
    for (auto& [name, record] : entries)
        answer.push_back(std::move(record));
    responder.resolve(std::move(answer));
}

using Command = void (*)(std::string const& path, Responder&);

constexpr std::pair<std::string_view, Command> COMMANDS[] = {
    {"read_file", read_file},
    {"read_text_file", read_text_file},
    {"exists", exists},
    {"read_dir", read_dir},
};

// The path argument, made absolute now so that the worker and the error texts see the file that was meant.
Result<std::string> path_argument(Invocation& call)
{
    auto path = SHELL_TRY(Arguments(call).text("path"));
    if (path.empty())
        return make_error(invalid_argument_text(call.command, "path", "a path, not an empty text"));
    if (path.find('\0') != std::string::npos)
        return make_error(invalid_argument_text(call.command, "path", "a path without NUL characters"));
    std::error_code failure;
    auto absolute = std::filesystem::absolute(path, failure);
    if (failure)
        return make_error("cannot resolve " + path + " against the working directory: " + failure.message());
    return absolute.string();
}

// Paths are absolute or relative to the working directory; there are no base-folder options.
Result<void> check_options(Invocation& call)
{
    if (!call.args.is_object() || !call.args.contains("options") || call.args["options"].is_null())
        return {};
    auto const& options = call.args["options"];
    if (!options.is_object())
        return make_error(invalid_argument_text(call.command, "options", "an object"));
    if (!options.empty())
        return make_error(invalid_argument_text(call.command, "options." + options.begin().key(), "no such option"));
    return {};
}

// The arguments every command takes, in order: `path`, then `options`.
Result<std::string> checked_path(Invocation& call)
{
    auto path = SHELL_TRY(path_argument(call));
    SHELL_TRY_VOID(check_options(call));
    return path;
}

}

bool FsPlugin::handle(std::string_view command, Invocation& call, Context& context)
{
    auto const entry = std::find_if(
        std::begin(COMMANDS), std::end(COMMANDS), [&](auto const& known) { return known.first == command; });
    if (entry == std::end(COMMANDS))
        return false;
    auto path = checked_path(call);
    if (!path) {
        call.responder->reject(path.error());
        return true;
    }
    context.workers().spawn(guarded_task(call.responder,
        [run = entry->second, path = std::move(path.value())](Responder& responder) { run(path, responder); }));
    return true;
}

}
