/*
 * Finds the document named on the command line and keeps it for later opening. setup_pending_open
 * passes the app's arguments to find_document_argument, which returns the first one that
 * names_supported_document accepts, and that text replaces what PendingOpen holds. The test looks
 * at the spelling alone, so a match may still be a missing file. Without a match PendingOpen is
 * left as it was.
 */
#include "setup_pending_open.h"

#include "pending_open.h"

#include "shell/app.h"

#include <glib.h>

#include <array>

namespace orvel {

namespace {

// In the order in which they are tried.
constexpr std::array<std::string_view, 15> DOCUMENT_EXTENSIONS{
    "pdf", "epub", "txt", "md", "doc", "docx", "mobi", "azw", "azw3", "fb2", "cbz", "html", "htm", "orvl", "orvel"};

}

bool names_supported_document(std::string_view argument)
{
    if (!g_utf8_validate(argument.data(), static_cast<gssize>(argument.size()), nullptr))
        return false;
    // Full Unicode lower-casing, not ASCII only: the whole argument is folded as the user typed it.
    gchar* folded = g_utf8_strdown(argument.data(), static_cast<gssize>(argument.size()));
    std::string_view lowered(folded);
    bool supported = false;
    for (auto extension : DOCUMENT_EXTENSIONS) {
        // The strict size comparison guarantees a character in front of the extension before it is
        // read: "pdf" is refused, while ".pdf" passes, its dot at index 4 - 3 - 1 = 0.
        if (lowered.size() > extension.size() && lowered.ends_with(extension)
            && lowered[lowered.size() - extension.size() - 1] == '.') {
            supported = true;
            break;
        }
    }
    g_free(folded);
    return supported;
}

std::optional<std::string> find_document_argument(std::span<std::string const> arguments)
{
    for (auto const& argument : arguments) {
        if (names_supported_document(argument))
            return argument;
    }
    return std::nullopt;
}

void setup_pending_open(shell::App& app)
{
    auto const& arguments = app.options().args;
    if (auto path = find_document_argument(arguments))
        app.state<PendingOpen>()->replace(std::move(*path));
}

}
