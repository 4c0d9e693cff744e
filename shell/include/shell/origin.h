#pragma once

#include <string>
#include <string_view>

namespace shell {

// The page's fixed origin. Local storage is bound to it, so it never changes once released.
inline constexpr std::string_view APP_SCHEME = "orvel";
inline constexpr std::string_view APP_ORIGIN = "orvel://app";

std::string app_url(std::string_view path);

// Whether a frame may navigate to this address: only the app origin and the documents that frames make
// of its own content (about:blank, about:srcdoc, blob: of the app origin).
bool navigation_allowed(std::string_view uri);

}
