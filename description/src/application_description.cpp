/*
 * Builds the one description the shell starts from: identity, main window, embedded assets, page
 * scripts, icon and permissions, or an error in its place.
 */
#include "description/application_description.h"

namespace orvel {

shell::Result<shell::Description> build_application_description()
{
    shell::Description description;
    description.identity = {.product_name = PRODUCT_NAME, .version = VERSION, .identifier = IDENTIFIER};
    description.windows.push_back(shell::WindowRecord{
        .label = "main",
        .page = "index.html",
        .stopped_page = "stopped.html",
        .title = "Orvel",
        .inner_width = 800.0,
        .inner_height = 600.0,
    });
    description.assets = embedded_assets();
    // Without assets there is no index.html to show, so this fails before the remaining parts are
    // built.
    if (description.assets.empty())
        return shell::make_error("the build embedded no user-interface files");
    description.page_scripts = shell::page_api_scripts({"dialog", "fs", "http", "opener", "sql", "store"});
    description.icon = window_icon();
    description.permissions = permission_tables();
    return description;
}

}
