/*
 * Ties each command name the page may call to a function and to the thread it runs on.
 * invoke_handler looks the name up in the table and calls the function through run_guarded, either
 * before returning or later on a worker. An exception derived from std::exception becomes a
 * rejection on the invocation's responder in both cases.
 */
#include "invoke_handler.h"

#include "commands/book_files.h"
#include "commands/credentials.h"
#include "commands/oauth_loopback.h"
#include "commands/oauth_token_request.h"
#include "commands/print_copies.h"
#include "commands/speech.h"
#include "commands/take_pending_open_file.h"

#include "shell/app.h"

#include <array>

namespace orvel {

namespace {

// Lives as long as the program, so the spans handed out by host_commands and the references held
// by worker tasks stay valid.
constexpr std::array COMMANDS{
    HostCommand{"book_save", RunsOn::Worker, book_save},
    HostCommand{"book_load", RunsOn::Worker, book_load},
    HostCommand{"book_delete", RunsOn::Worker, book_delete},
    HostCommand{"book_exists", RunsOn::Worker, book_exists},
    HostCommand{"print_open", RunsOn::Worker, print_open},
    HostCommand{"print_open_stored", RunsOn::Worker, print_open_stored},
    HostCommand{"oauth_loopback_start", RunsOn::Worker, oauth_loopback_start},
    HostCommand{"oauth_token_request", RunsOn::Worker, oauth_token_request},
    HostCommand{"credential_read", RunsOn::Worker, credential_read},
    HostCommand{"credential_write", RunsOn::Worker, credential_write},
    HostCommand{"credential_delete", RunsOn::Worker, credential_delete},
    HostCommand{"take_pending_open_file", RunsOn::UiThread, take_pending_open_file},
    // The speech thread takes these at once; only the voice list waits for the synthesiser to start.
    HostCommand{"speech_voices", RunsOn::Worker, speech_voices},
    HostCommand{"speech_speak", RunsOn::UiThread, speech_speak},
    HostCommand{"speech_pause", RunsOn::UiThread, speech_pause},
    HostCommand{"speech_resume", RunsOn::UiThread, speech_resume},
    HostCommand{"speech_cancel", RunsOn::UiThread, speech_cancel},
};

// A failure inside a command on a worker must still answer the page.
void run_guarded(HostCommand const& command, shell::Invocation& call, shell::Context& context)
{
    try {
        command.run(call, context);
    } catch (std::exception const& error) {
        call.responder->reject(error.what());
    }
}

}

std::span<HostCommand const> host_commands() { return COMMANDS; }

bool invoke_handler(shell::Invocation& call, shell::App& app)
{
    for (auto const& command : COMMANDS) {
        if (command.name != call.command)
            continue;
        if (command.runs_on == RunsOn::UiThread) {
            run_guarded(command, call, app);
        } else {
            // The caller's invocation may be gone by the time the worker runs, so its content
            // moves into shared ownership that the task keeps alive. The caller must not use its
            // invocation afterwards.
            auto shared = std::make_shared<shell::Invocation>(std::move(call));
            app.workers().spawn([&command, shared, &app] { run_guarded(command, *shared, app); });
        }
        // Means that the name was found, not that the command succeeded: on a worker it may not
        // even have started.
        return true;
    }
    // Reached before anything was moved out, so the caller still has the whole invocation and can
    // answer it.
    return false;
}

}
