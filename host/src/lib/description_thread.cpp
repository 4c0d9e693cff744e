/*
 * Runs build_application_description on a thread with a fixed stack size and waits for it, so the
 * caller sees an ordinary blocking call. The result comes back through a StartupWork on the
 * caller's stack, which the join keeps alive until the thread has finished with it.
 */
#include "description_thread.h"

#include "fatal.h"

#include "description/application_description.h"

#include <pthread.h>

#include <optional>

namespace orvel {

namespace {

constexpr size_t STARTUP_STACK_BYTES = 8 * 1024 * 1024;

struct StartupWork {
    std::optional<shell::Result<shell::Description>> result;
};

void* build_on_thread(void* data)
{
    auto* work = static_cast<StartupWork*>(data);
    // An exception that left the thread's start function would terminate the process without the
    // message below, so its text is carried back as an error.
    try {
        work->result.emplace(build_application_description());
    } catch (std::exception const& error) {
        work->result.emplace(shell::make_error(error.what()));
    }
    return nullptr;
}

}

shell::Description build_description_on_startup_thread()
{
    StartupWork work;
    pthread_attr_t attributes;
    pthread_t thread;
    if (pthread_attr_init(&attributes) != 0 || pthread_attr_setstacksize(&attributes, STARTUP_STACK_BYTES) != 0
        || pthread_create(&thread, &attributes, build_on_thread, &work) != 0)
        fatal("unable to create thread with 8MiB stack");
    pthread_attr_destroy(&attributes);
    pthread_join(thread, nullptr);
    if (!work.result || !work.result->ok())
        fatal("failed to create the application description: " + (work.result ? work.result->error() : std::string("no result")));
    return std::move(*work.result).value();
}

}
