/*
 * Lists the scripts of the page API, "core" first and then one per plugin name in the given order,
 * skipping names without a script.
 */
#include "page_scripts_table.h"

#include "shell/description.h"

namespace shell {

std::vector<std::string> page_api_scripts(std::vector<std::string_view> const& plugin_names)
{
    std::vector<std::string> scripts{std::string(page_script_source("core"))};
    for (auto name : plugin_names) {
        auto source = page_script_source(name);
        if (!source.empty())
            scripts.emplace_back(source);
    }
    return scripts;
}

}
