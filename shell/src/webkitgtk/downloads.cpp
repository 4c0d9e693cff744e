/*
 * Gives each download of a web context a place on disk. The context's start signal attaches two
 * handlers to the new download: one settles the destination, the other prints a failure to stderr.
 * The destination joins the configured folder with a plain form of the suggested name; without a
 * usable path the download is cancelled.
 */
#include "downloads.h"

#include "shell/download_target.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace shell::webkitgtk {

namespace {

// XDG_DOWNLOAD_DIR from the environment first, then from the user's folder settings (user-dirs.dirs).
std::filesystem::path user_download_folder()
{
    std::optional<std::string> configured;
    // An empty or relative value fails the slash test and falls through to GLib's setting; if that
    // is null too, `configured` stays empty and only the home folder is passed on.
    if (char const* value = std::getenv("XDG_DOWNLOAD_DIR"); value && *value == '/')
        configured = value;
    else if (char const* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD))
        configured = special;
    return download_folder(configured, g_get_home_dir());
}

gboolean decide_destination(WebKitDownload* download, gchar* suggested, gpointer)
{
    auto const folder = user_download_folder();
    std::error_code error;
    // The error_code overload reports failure without throwing, so no filesystem exception leaves
    // this GTK callback.
    std::filesystem::create_directories(folder, error);
    auto const name = plain_download_name(suggested ? suggested : "");
    auto const target = free_download_path(folder, name, [](std::filesystem::path const& path) {
        std::error_code ignored;
        // symlink_status does not follow links, so even a dangling link counts as a taken name.
        return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
    });
    if (!target) {
        std::fprintf(stderr, "download of %s cancelled: no free name in %s\n", name.c_str(), folder.c_str());
        webkit_download_cancel(download);
        return TRUE;
    }
    // The check above and the write are not one step: refusing to overwrite closes the gap.
    webkit_download_set_allow_overwrite(download, FALSE);
    if (gchar* uri = g_filename_to_uri(target->c_str(), nullptr, nullptr)) {
        webkit_download_set_destination(download, uri);
        g_free(uri);
    } else {
        webkit_download_cancel(download);
    }
    return TRUE;
}

void report_failure(WebKitDownload*, GError* error, gpointer)
{
    std::fprintf(stderr, "download failed: %s\n", error ? error->message : "unknown error");
}

}

void install_downloads(WebKitWebContext* context)
{
    g_signal_connect(context, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
        g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), nullptr);
        g_signal_connect(download, "failed", G_CALLBACK(report_failure), nullptr);
    }), nullptr);
}

}
