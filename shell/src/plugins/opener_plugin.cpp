/*
 * Vets addresses and files and hands them to the desktop's default handler through GIO. For the
 * page's command, handle checks the address with openable_url on the calling thread, then leaves
 * the launch and the answer to a worker. open_path takes a file path instead, makes its own checks
 * and launches on the caller's thread.
 */
#include "opener_plugin.h"

#include "guarded_task.h"
#include "shell/os_error.h"

#include "../core/page_scripts_table.h"
#include "shell/context.h"

#include <algorithm>
#include <cerrno>
#include <gio/gio.h>
#include <memory>
#include <sys/stat.h>

namespace shell {

namespace {

struct UriDeleter {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};

struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};

// The cast matters where char is signed: the byte 0xc3 of a UTF-8 letter would be negative there
// and pass for a control character.
bool is_space_or_control(char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }

// Some mail programs attach the files that a mailto address names ("?attach=~/.ssh/id_rsa"), so a link
// in a book could send a private file with one careless click.
bool names_attachments(GUri* uri)
{
    auto const* query = g_uri_get_query(uri);
    if (!query)
        return false;
    std::unique_ptr<char*, decltype(&g_strfreev)> fields(g_strsplit(query, "&", -1), g_strfreev);
    for (auto** field = fields.get(); *field; ++field) {
        std::string_view const whole = *field;
        // A field without '=' is taken whole, since find then gives npos.
        std::string const encoded_name(whole.substr(0, whole.find('=')));
        // The query is still percent-encoded, as the address is parsed with G_URI_FLAGS_ENCODED,
        // so the name is decoded before it is compared: "%61ttach=x" gives "attach" and is caught.
        std::unique_ptr<char, decltype(&g_free)> name(g_uri_unescape_string(encoded_name.c_str(), nullptr), g_free);
        if (name && (g_ascii_strcasecmp(name.get(), "attach") == 0 || g_ascii_strcasecmp(name.get(), "attachment") == 0))
            return true;
    }
    return false;
}

// GIO finds the handler the way the desktop does (mimeapps.list, desktop entries) and starts it as a
// process of its own; nothing here waits for the handler to end.
Result<void> launch_default_handler(char const* uri, std::string const& what)
{
    GError* raw_error = nullptr;
    if (g_app_info_launch_default_for_uri(uri, nullptr, &raw_error))
        return {};
    // GIO leaves the error to its caller to free.
    std::unique_ptr<GError, ErrorDeleter> error(raw_error);
    return make_error("cannot open " + what + " with the system's default handler: "
        + (error ? error->message : "unknown error"));
}

}

Result<std::string> openable_url(std::string_view url)
{
    // The length is checked first because the later messages quote the address in full.
    if (url.size() > OpenerPlugin::max_url_length)
        return make_error("cannot open an address of more than " + std::to_string(OpenerPlugin::max_url_length) + " bytes");
    // This also refuses a zero byte, at which the C functions below would stop, leaving the rest
    // of the address unchecked.
    if (std::any_of(url.begin(), url.end(), is_space_or_control))
        return make_error("cannot open an address with spaces or control characters");
    auto const quoted = "\"" + std::string(url) + "\"";
    std::string const text(url);
    // An address without a scheme gives null here, which becomes an empty scheme and is refused
    // below.
    std::unique_ptr<char, decltype(&g_free)> raw_scheme(g_uri_parse_scheme(text.c_str()), g_free);
    // Schemes are case-insensitive, but the desktop looks handlers up by the lower-case name.
    std::string scheme = raw_scheme ? raw_scheme.get() : "";
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
    bool const web = scheme == "http" || scheme == "https";
    if (!web && scheme != "mailto" && scheme != "tel")
        return make_error("cannot open " + quoted + ": only http, https, mailto and tel addresses go to the system");
    GError* raw_error = nullptr;
    std::unique_ptr<GUri, UriDeleter> uri(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, &raw_error));
    if (!uri) {
        std::unique_ptr<GError, ErrorDeleter> error(raw_error);
        return make_error("cannot open " + quoted + ": " + error->message);
    }
    if (web) {
        auto const* host = g_uri_get_host(uri.get());
        if (!host || !*host)
            return make_error("cannot open " + quoted + ": it names no host");
    } else if (!*g_uri_get_path(uri.get())) {
        // These schemes have no host; whom they name stands in the path, "123" in "tel:123". GLib
        // gives a missing path as an empty string, not null.
        return make_error("cannot open " + quoted + ": it names no one");
    } else if (scheme == "mailto" && names_attachments(uri.get())) {
        return make_error("cannot open " + quoted + ": a mail address may not attach files");
    }
    // Only the scheme changes, and lower-casing keeps its length, so the rest can be cut at the
    // same place: "TEL:123" becomes "tel:123".
    return scheme + text.substr(scheme.size());
}

std::string OpenerPlugin::page_script() const { return std::string(page_script_source("opener-links")); }

bool OpenerPlugin::handle(std::string_view command, Invocation& call, Context& context)
{
    // False means that the command is not this plugin's. A refused address still returns true,
    // because the responder has been answered.
    if (command != "open_url")
        return false;
    auto url = Arguments(call).text("url");
    if (!url) {
        call.responder->reject(url.error());
        return true;
    }
    auto openable = openable_url(url.value());
    if (!openable) {
        call.responder->reject(openable.error());
        return true;
    }
    // Finding the handler reads the desktop's files: not on the UI thread.
    context.workers().spawn(guarded_task(call.responder, [url = std::move(openable.value())](Responder& responder) {
        // The task owns its address, since handle may have returned by the time this runs.
        auto launched = launch_default_handler(url.c_str(), url);
        launched ? responder.resolve(nullptr) : responder.reject(launched.error());
    }));
    return true;
}

Result<void> OpenerPlugin::open_path(std::filesystem::path const& path) const
{
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(path.c_str(), &status) != 0)
        return make_error("cannot open " + path.string() + ": " + os_error_text(errno));
    if (!S_ISREG(status.st_mode))
        return make_error("cannot open " + path.string() + ": not a regular file");
    std::error_code ignored;
    // g_filename_to_uri takes absolute paths only. If the path cannot be made absolute, the result
    // is empty and the conversion below reports the failure, which is why this error code is not
    // read.
    auto absolute = std::filesystem::absolute(path, ignored);
    GError* raw_error = nullptr;
    std::unique_ptr<char, decltype(&g_free)> uri(g_filename_to_uri(absolute.c_str(), nullptr, &raw_error), g_free);
    if (!uri) {
        std::unique_ptr<GError, ErrorDeleter> error(raw_error);
        return make_error("cannot open " + path.string() + ": " + error->message);
    }
    return launch_default_handler(uri.get(), path.string());
}

}
