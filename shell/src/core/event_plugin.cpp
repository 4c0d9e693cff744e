/*
 * Answers the page's event commands: subscribing, unsubscribing and sending. handle() picks the
 * method by command name, and each method checks its arguments first and then answers exactly once
 * through the call's responder. Subscriptions live in m_listeners, which maps an id to an event
 * name; sending does not consult it but passes the event to the context.
 */
#include "shell/event_plugin.h"

#include "shell/context.h"

#include <algorithm>

namespace shell {

namespace {

bool is_event_name_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/'
        || c == ':' || c == '_';
}

// Refuses names that could not be told apart in a log or that would be unwieldy as a map key.
Result<std::string> event_name(Invocation& call)
{
    auto name = SHELL_TRY(Arguments(call).text("event"));
    // The empty name needs its own test, because all_of is true for an empty range. The length is
    // counted in bytes.
    if (name.empty() || name.size() > EventPlugin::max_event_name_length
        || !std::all_of(name.begin(), name.end(), is_event_name_character))
        return make_error(invalid_argument_text(call.command, "event",
            "an event name of 1 to " + std::to_string(EventPlugin::max_event_name_length)
                + " letters, digits, \"-\", \"/\", \":\" or \"_\""));
    return name;
}

Json payload_of(Invocation const& call)
{
    // A missing payload is sent as null, so sending an event without data is not an error.
    auto it = call.args.find("payload");
    return it == call.args.end() ? Json(nullptr) : *it;
}

}

bool EventPlugin::handle(std::string_view command, Invocation& call, Context& context)
{
    if (command == "listen")
        listen(call);
    else if (command == "unlisten")
        unlisten(call);
    else if (command == "emit")
        emit(call, context);
    else if (command == "emit_to")
        emit_to(call, context);
    else
        return false;
    // True tells the caller that the call has been answered, even when the answer was a rejection.
    return true;
}

void EventPlugin::listen(Invocation& call)
{
    auto event = event_name(call);
    if (!event)
        return call.responder->reject(event.error());
    // Ids are not reused after unlisten(), so an old id cannot hit a newer subscription.
    auto id = m_next_id++;
    // The listener is stored before the page learns its id, so an unlisten that follows finds it.
    m_listeners.emplace(id, std::move(event.value()));
    call.responder->resolve(id);
}

// An id that does not belong to the event is refused: it means the page lost track of its subscriptions.
void EventPlugin::unlisten(Invocation& call)
{
    auto event = event_name(call);
    if (!event)
        return call.responder->reject(event.error());
    auto id = Arguments(call).optional_unsigned("id");
    if (!id)
        return call.responder->reject(id.error());
    // optional_unsigned() accepts a missing or null id, but here the id is required.
    if (!id.value())
        return call.responder->reject(invalid_argument_text(call.command, "id", "a non-negative integer"));
    auto it = m_listeners.find(*id.value());
    // The end test must come first, since the iterator may only be read when the id was found.
    if (it == m_listeners.end() || it->second != event.value())
        return call.responder->reject("no listener " + std::to_string(*id.value()) + " of the event " + event.value());
    m_listeners.erase(it);
    call.responder->resolve(nullptr);
}

void EventPlugin::emit(Invocation& call, Context& context)
{
    auto event = event_name(call);
    if (!event)
        return call.responder->reject(event.error());
    // The event name is moved away here, so nothing after this line may use it.
    context.emit(std::move(event.value()), payload_of(call));
    call.responder->resolve(nullptr);
}

// Events reach every page of the application; with its one window that is the target's page.
void EventPlugin::emit_to(Invocation& call, Context& context)
{
    auto target = Arguments(call).text("target");
    if (!target)
        return call.responder->reject(target.error());
    auto event = event_name(call);
    if (!event)
        return call.responder->reject(event.error());
    auto const& windows = context.description().windows;
    // The label only decides whether the call is accepted. With windows labelled "main" alone, the
    // target "other" is rejected, and "main" leads to the same emit as the plain command.
    if (std::none_of(windows.begin(), windows.end(), [&](auto const& window) { return window.label == target.value(); }))
        return call.responder->reject("there is no window " + target.value() + " to send " + event.value() + " to");
    context.emit(std::move(event.value()), payload_of(call));
    call.responder->resolve(nullptr);
}

}
