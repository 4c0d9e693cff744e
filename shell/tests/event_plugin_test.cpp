/*
 * Drives the event commands listen, unlisten, emit and emit_to and checks both what is answered
 * and what reaches the host. Most tests call the plugin directly: a responder records the value or
 * the error, and a TestContext collects the emitted events. The last test goes through a whole app
 * instead, where the permission check stands in front of the plugin. Each test makes its own
 * plugin and context, so listener ids and emitted events don't carry over.
 */
#include "headless_backend.h"
#include "recording_responder.h"
#include "test_context.h"

#include "shell/app.h"
#include "shell/event_plugin.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Event commands answer on the calling thread, so the answer is there when handle returns.
struct Answer {
    bool handled;
    std::shared_ptr<RecordingResponder> responder;
};

// The invocation carries the full name, such as event.listen, which the error texts quote, while
// handle gets the bare command. The handled flag is kept apart from the responder because an
// unknown command is declined without an answer.
Answer call(shell::EventPlugin& plugin, TestContext& context, std::string command, shell::Json args)
{
    auto responder = std::make_shared<RecordingResponder>();
    shell::Invocation invocation{"event." + command, std::move(args), std::nullopt, responder};
    bool handled = plugin.handle(command, invocation, context);
    return {handled, responder};
}

shell::Json answer_of(Answer const& answer)
{
    EXPECT_TRUE(answer.handled);
    // The streamed text is evaluated only when the check fails, so the empty optional is not
    // dereferenced on success.
    EXPECT_FALSE(answer.responder->m_error) << *answer.responder->m_error;
    // A null value is a real answer of several commands, so a missing one is replaced by a text
    // that cannot be mistaken for null.
    return answer.responder->m_value.value_or(shell::Json("no answer"));
}

// The counterpart of answer_of: it expects that no value was given and returns the error, or a
// placeholder text that fails the caller's comparison.
std::string error_of(Answer const& answer)
{
    EXPECT_TRUE(answer.handled);
    EXPECT_FALSE(answer.responder->m_value) << answer.responder->m_value->dump();
    return answer.responder->m_error.value_or("no error");
}

// The wording that a refused name must produce; the tests pass it to invalid_argument_text to
// build the whole message.
std::string const NAME_RULE = "an event name of 1 to 256 letters, digits, \"-\", \"/\", \":\" or \"_\"";

}

TEST(EventPlugin, GivesEveryListenerItsOwnIdAcrossEvents)
{
    TestContext context;
    shell::EventPlugin plugin;
    // A set drops duplicates, so four entries at the end prove four different ids, including the
    // two for the same event.
    std::set<std::uint64_t> ids;
    for (auto const* event : {"drag-drop", "drag-drop", "oauth-code", "drag-enter"}) {
        auto id = answer_of(call(plugin, context, "listen", {{"event", event}}));
        ASSERT_TRUE(id.is_number_unsigned()) << id.dump();
        EXPECT_GT(id.get<std::uint64_t>(), 0u);
        ids.insert(id.get<std::uint64_t>());
    }
    EXPECT_EQ(ids.size(), 4u);
}

TEST(EventPlugin, UnlistenEndsASubscriptionOnceAndOnlyForItsOwnEvent)
{
    TestContext context;
    shell::EventPlugin plugin;
    auto id = answer_of(call(plugin, context, "listen", {{"event", "drag-drop"}}));

    // The id exists but belongs to another event. This refusal must leave the subscription in
    // place, since the next call still has to end it.
    EXPECT_EQ(error_of(call(plugin, context, "unlisten", {{"event", "drag-over"}, {"id", id}})),
        "no listener " + id.dump() + " of the event drag-over");
    EXPECT_EQ(answer_of(call(plugin, context, "unlisten", {{"event", "drag-drop"}, {"id", id}})), nullptr);
    // The same call a second time fails, because the first one has already removed the listener.
    EXPECT_EQ(error_of(call(plugin, context, "unlisten", {{"event", "drag-drop"}, {"id", id}})),
        "no listener " + id.dump() + " of the event drag-drop");
    EXPECT_EQ(error_of(call(plugin, context, "unlisten", {{"event", "drag-drop"}, {"id", 999}})),
        "no listener 999 of the event drag-drop");
}

TEST(EventPlugin, RefusesBadListenerIds)
{
    TestContext context;
    shell::EventPlugin plugin;
    // A missing id, null, a text, a negative number and a fraction all get this one message, so
    // the id is not converted from any other type.
    auto const expected = shell::invalid_argument_text("event.unlisten", "id", "a non-negative integer");
    for (auto const& args : {shell::Json{{"event", "a"}}, shell::Json{{"event", "a"}, {"id", nullptr}},
             shell::Json{{"event", "a"}, {"id", "1"}}, shell::Json{{"event", "a"}, {"id", -1}},
             shell::Json{{"event", "a"}, {"id", 1.5}}})
        EXPECT_EQ(error_of(call(plugin, context, "unlisten", args)), expected) << args.dump();
}

TEST(EventPlugin, AcceptsOnlyPlainEventNamesUpToTheLimit)
{
    TestContext context;
    shell::EventPlugin plugin;
    struct Case {
        shell::Json event;
        bool accepted;
    };
    // The limit is inclusive: a name of exactly this length passes and one more letter is refused.
    std::string const longest(shell::EventPlugin::max_event_name_length, 'e');
    Case const cases[] = {
        {"drag-drop", true},
        {"oauth-code", true},
        {"plugin:window/focus_changed", true},
        {longest, true},
        {longest + "e", false},
        {"", false},
        {"drag drop", false},
        {"drag-drop\n", false},
        {"drag.drop", false},
        {"ereignis-ä", false},
        {"<script>", false},
        {42, false},
        {nullptr, false},
        {shell::Json::array({"drag-drop"}), false},
    };
    // The type is judged before the spelling: 42, null and an array get this message, while a text
    // that breaks the name rule gets the other one.
    auto const wrong_type = shell::invalid_argument_text("event.listen", "event", "a string");
    auto const wrong_name = shell::invalid_argument_text("event.listen", "event", NAME_RULE);
    for (auto const& [event, accepted] : cases) {
        auto answer = call(plugin, context, "listen", {{"event", event}});
        if (accepted)
            EXPECT_TRUE(answer.responder->m_value) << event.dump();
        else
            EXPECT_EQ(error_of(answer), event.is_string() ? wrong_name : wrong_type) << event.dump();
    }
    // A missing name is reported like one of the wrong type.
    EXPECT_EQ(error_of(call(plugin, context, "listen", shell::Json::object())), wrong_type);
}

TEST(EventPlugin, EmitHandsTheEventAndItsPayloadToTheHost)
{
    TestContext context;
    shell::EventPlugin plugin;
    shell::Json const payload = {{"paths", {"/books/a.epub"}}, {"position", {{"x", 3}, {"y", 4}}}};
    EXPECT_EQ(answer_of(call(plugin, context, "emit", {{"event", "drag-drop"}, {"payload", payload}})), nullptr);
    // Without a payload the event is still sent, and the host sees null in its place.
    EXPECT_EQ(answer_of(call(plugin, context, "emit", {{"event", "ping"}})), nullptr);
    // The target is checked but does not show in what the context recorded, so this event looks
    // like one sent with emit.
    EXPECT_EQ(answer_of(call(plugin, context, "emit_to", {{"target", "main"}, {"event", "pong"}, {"payload", 7}})), nullptr);

    auto emitted = context.emitted();
    ASSERT_EQ(emitted.size(), 3u);
    EXPECT_EQ(emitted[0].event, "drag-drop");
    EXPECT_EQ(emitted[0].payload, payload);
    EXPECT_EQ(emitted[1].event, "ping");
    EXPECT_EQ(emitted[1].payload, nullptr);
    EXPECT_EQ(emitted[2].event, "pong");
    EXPECT_EQ(emitted[2].payload, 7);
}

TEST(EventPlugin, RefusesToEmitToAWindowThatDoesNotExistOrUnderABadName)
{
    TestContext context;
    shell::EventPlugin plugin;
    EXPECT_EQ(error_of(call(plugin, context, "emit_to", {{"target", "settings"}, {"event", "ping"}})),
        "there is no window settings to send ping to");
    EXPECT_EQ(error_of(call(plugin, context, "emit_to", {{"event", "ping"}})),
        shell::invalid_argument_text("event.emit_to", "target", "a string"));
    EXPECT_EQ(error_of(call(plugin, context, "emit", {{"event", "no way"}})),
        shell::invalid_argument_text("event.emit", "event", NAME_RULE));
    // A refused call must stop before the host is reached, so nothing may have been recorded by
    // the three calls above.
    EXPECT_TRUE(context.emitted().empty());
}

TEST(EventPlugin, LeavesUnknownCommandsToTheShell)
{
    TestContext context;
    shell::EventPlugin plugin;
    // Command names are matched exactly: another case, a trailing space or an empty name is
    // declined, even with valid arguments.
    for (auto const* command : {"Listen", "listen ", "emit_all", ""})
        EXPECT_FALSE(call(plugin, context, command, {{"event", "ping"}}).handled) << command;
}

TEST(EventPlugin, EveryAppHasItBehindThePermissionCheck)
{
    shell::Description description;
    description.identity.identifier = "com.example.events-test";
    description.windows.emplace_back().label = "main";
    // Only listen is granted, so the same arguments sent to emit below show that the refusal comes
    // from the permission and not from the plugin.
    description.permissions.push_back(shell::PermissionTable{.window = "main", .grants = {{"event.listen", {}}}});
    shell::AppBuilder builder;
    builder.backend(std::make_unique<HeadlessBackend>());
    auto app = builder.build(std::move(description), {});
    ASSERT_TRUE(app.ok()) << app.error();

    // An app takes the full command name, unlike the call helper, which adds the prefix itself. No
    // plugin is registered with the builder, so a successful listen shows that the app brings this
    // one along.
    auto dispatch = [&](std::string command) {
        auto responder = std::make_shared<RecordingResponder>();
        app.value()->dispatch(shell::Invocation{std::move(command), {{"event", "drag-drop"}}, std::nullopt, responder});
        return responder;
    };
    EXPECT_TRUE(dispatch("event.listen")->m_value);
    EXPECT_EQ(dispatch("event.emit")->m_error,
        "event.emit not allowed: the window main has no grant for this command");
}
