/*
 * Builds addresses inside the application and decides which addresses a page may navigate to.
 */
#include "shell/origin.h"

namespace shell {

std::string app_url(std::string_view path)
{
    return std::string(APP_ORIGIN) + "/" + std::string(path.starts_with('/') ? path.substr(1) : path);
}

bool navigation_allowed(std::string_view uri)
{
    return uri == APP_ORIGIN || uri.starts_with("orvel://app/") || uri == "about:blank" || uri == "about:srcdoc"
        || uri.starts_with("blob:orvel://app/");
}

}
