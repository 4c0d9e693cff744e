#include "run.h"

#include "description_thread.h"
#include "fatal.h"
#include "invoke_handler.h"
#include "library_migrations.h"
#include "library_recovery.h"
#include "pending_open.h"
#include "setup_pending_open.h"
#include "commands/speech.h"
#include "unfinished_writes.h"

#include "shell/app.h"
#include "shell/default_backend.h"
#include "dialog_plugin.h"
#include "fs_plugin.h"
#include "http_plugin.h"
#include "opener_plugin.h"
#include "sql_plugin.h"
#include "store_plugin.h"

namespace orvel {

int run(int argc, char** argv)
{
    shell::AppBuilder builder;
    builder.backend(shell::make_default_backend());
    builder.invoke_handler(invoke_handler);
    builder.plugin(std::make_unique<shell::DialogPlugin>(shell::make_native_file_picker()));
    builder.plugin(std::make_unique<shell::FsPlugin>());
    builder.plugin(std::make_unique<shell::SqlPlugin>(
        shell::SqlDatabases{{LIBRARY_DATABASE, library_migrations()}}, std::map<std::string, shell::SqlRecoveryStep>{{LIBRARY_DATABASE, reattach_stored_books}}));
    builder.plugin(std::make_unique<shell::StorePlugin>());
    builder.plugin(std::make_unique<shell::HttpPlugin>());
    builder.plugin(std::make_unique<shell::OpenerPlugin>());
    builder.manage(std::make_shared<PendingOpen>());
    builder.manage(std::make_shared<SpeechService>());
    builder.setup([](shell::App& app) {
        setup_pending_open(app);
        app.workers().spawn([&app] { remove_unfinished_writes(app); });
    });

    auto description = build_description_on_startup_thread();
    auto app = builder.build(std::move(description), shell::parse_launch_options(argc, argv));
    if (!app)
        fatal("error while building the application: " + app.error());
    return app.value()->run();
}

}
