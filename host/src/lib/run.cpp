/*
 * Starts the reader, or hands its document to the instance that already holds the data folder and
 * exits. run registers plugins, shared state and a setup step on the builder, then claims the
 * folder, and only the winner of the claim builds the application. It then listens for later
 * starts while the event loop runs. Their documents pass from the listening thread to the UI
 * thread, where PendingOpen decides whether the page fetches them or gets an event.
 */
#include "run.h"

#include "description_thread.h"
#include "fatal.h"
#include "invoke_handler.h"
#include "library_migrations.h"
#include "library_recovery.h"
#include "pending_open.h"
#include "setup_pending_open.h"
#include "single_instance.h"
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

#include <cstdio>

namespace orvel {

namespace {

// A start that found the data folder's program running: it has handed its document over, or says why not.
int end_second_start(std::string const& product, SendResult const& sent)
{
    // The exit code tells the outcomes apart: 0 for delivered, 3 for no answer in time, 4 for
    // refused or unreachable.
    if (sent.outcome == SendOutcome::delivered)
        return 0;
    std::string const text = sent.outcome == SendOutcome::no_answer
        ? "The " + product + " window that is open on this user's library did not answer within "
            + std::to_string(HAND_OVER_DEADLINE.count()) + " seconds, so nothing was opened. Try again in a moment."
        : "The " + product + " window that is open on this user's library did not take the book: " + sent.text + ".";
    std::fprintf(stderr, "%s (%s)\n", text.c_str(), sent.text.c_str());
    shell::make_default_backend()->tell_start_failure(product + " is already open", text);
    return sent.outcome == SendOutcome::no_answer ? 3 : 4;
}

// Runs on the listening thread; the window is touched on its own thread.
HandOverListener::Receiver open_handed_over(shell::App& app)
{
    // Success here means only that the work was queued; the sender may get its answer before the
    // window has come forward. The receiver holds a reference to app, so the listener must not
    // outlive it.
    return [&app](HandOver hand_over) -> shell::Result<void> {
        app.post_to_ui([&app, path = std::move(hand_over.path)] {
            app.present_window();
            // The page asks once, at its start, for the document of the command line; after that a handed-over
            // document arrives as a dropped one.
            if (path && !app.state<PendingOpen>()->offer(*path))
                app.emit("drag-drop", {{"paths", shell::Json::array({*path})}});
        });
        return {};
    };
}

}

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
    // The path is put in place during setup itself, while the clean-up goes to a worker so that
    // setup need not wait for it.
    builder.setup([](shell::App& app) {
        setup_pending_open(app);
        app.workers().spawn([&app] { remove_unfinished_writes(app); });
    });

    auto description = build_description_on_startup_thread();
    // Parsed ahead of the claim, which needs the arguments to know what to hand over; options is
    // moved into the application only after that.
    auto options = shell::parse_launch_options(argc, argv);
    auto const paths = shell::Paths::for_identifier(description.identity.identifier);
    // Before anything reads or writes the data folder: a second program on it would write over this one's records.
    auto claim = claim_data_folder(instance_lock_file(paths), hand_over_of_arguments(options.args),
        std::chrono::steady_clock::now() + HAND_OVER_DEADLINE);
    if (!claim)
        fatal("cannot take the data folder: " + claim.error());
    // The claim holds one of two things: a SendResult when another process has the folder, or the
    // lock when this one does.
    if (auto* sent = std::get_if<SendResult>(&claim.value()))
        return end_second_start(description.identity.product_name, *sent);
    // A reference into claim, which lives until run returns, so the folder stays locked for as
    // long as the application exists.
    auto& lock = std::get<InstanceLock>(claim.value());

    auto app = builder.build(std::move(description), std::move(options));
    if (!app)
        fatal("error while building the application: " + app.error());
    // Needs the built application for its receiver, so it comes after build. Being declared after
    // app, it is also destroyed before it, and claim goes last: no hand-over can reach an
    // application that is gone, and the lock outlasts both.
    auto listener = listen_for_hand_overs(lock, paths, open_handed_over(*app.value()));
    // Not fatal: the reader works without the listener, and only later starts lose their way to
    // it.
    if (!listener)
        std::fprintf(stderr, "later starts cannot hand their books over to this one: %s\n", listener.error().c_str());
    int const status = app.value()->run();
    return status;
}

}
