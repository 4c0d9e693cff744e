#pragma once

#include "shell/responder.h"

#include <exception>
#include <functional>
#include <utility>

namespace shell {

// Wraps a command's work for a worker thread. Nothing may escape a worker, so an exception becomes the
// call's rejection instead of ending the program.
template <typename Work>
std::function<void()> guarded_task(ResponderPtr responder, Work work)
{
    return [responder = std::move(responder), work = std::move(work)]() mutable {
        try {
            work(*responder);
        } catch (std::exception const& error) {
            responder->reject(error.what());
        } catch (...) {
            responder->reject("internal error");
        }
    };
}

}
