#pragma once

#include <string_view>

namespace shell {

// The source of one of the shell's page scripts (shell/page/<name>.js), or empty text.
std::string_view page_script_source(std::string_view name);

}
