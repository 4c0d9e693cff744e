#pragma once

#include "shell/result.h"

#include <filesystem>

namespace shell {

// Whether no one but this user or root can have put or changed anything in the folder: it is a folder
// (not a link to one) owned by this user or by root and writable by its owner alone, and so is each
// entry in it. WebKit loads every library of its web-extension folder into the web processes, so a
// folder that someone else could plant a library into must never be named to it.
Result<void> check_trusted_folder(std::filesystem::path const& folder);

}
