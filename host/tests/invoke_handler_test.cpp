/*
 * Runs commands through a complete shell application on a headless backend, from start-up
 * arguments to the recorded answer. A helper builds the app and runs its setup step, which turns
 * the arguments into a pending document; a second helper dispatches one command and blocks until
 * it is answered. The tests then look at the answer's value or error, and calls on the same app
 * share its pending state.
 */
#include "lib/invoke_handler.h"
#include "lib/pending_open.h"
#include "lib/setup_pending_open.h"
#include "headless_backend.h"
#include "recording_responder.h"

#include "description/application_description.h"
#include "shell/app.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<shell::App> make_app(std::vector<std::string> arguments)
{
    // The managed PendingOpen is the state shared by the setup step and the command: one fills it,
    // the other empties it.
    shell::AppBuilder builder;
    builder.backend(std::make_unique<HeadlessBackend>())
        .invoke_handler(orvel::invoke_handler)
        .manage(std::make_shared<orvel::PendingOpen>())
        .setup(orvel::setup_pending_open);
    auto description = orvel::build_application_description();
    EXPECT_TRUE(description.ok());
    auto app = builder.build(std::move(description).value(), shell::LaunchOptions{std::move(arguments), false});
    EXPECT_TRUE(app.ok());
    auto built = std::move(app).value();
    // Has to run before the first dispatch, or the start-up document would not yet be pending.
    built->run_setup();
    return built;
}

// Returns only after the command was answered, so callers can read m_value and m_error straight
// away.
std::shared_ptr<RecordingResponder> call(shell::App& app, std::string command, shell::Json args = shell::Json::object())
{
    auto responder = std::make_shared<RecordingResponder>();
    app.dispatch(shell::Invocation{std::move(command), std::move(args), std::nullopt, responder});
    responder->wait();
    return responder;
}

}

TEST(Dispatch, TakePendingOpenFileAnswersTheStartUpFileOnceThenNull)
{
    // The flag is passed over, and the path comes back with its space and capitals unchanged.
    auto app = make_app({"--automation", "Some Dir/Book.PDF"});
    EXPECT_EQ(call(*app, "take_pending_open_file")->m_value, shell::Json("Some Dir/Book.PDF"));
    EXPECT_EQ(call(*app, "take_pending_open_file")->m_value, shell::Json(nullptr));
}

TEST(Dispatch, WithoutADocumentArgumentNothingIsPending)
{
    auto app = make_app({"--flag"});
    EXPECT_EQ(call(*app, "take_pending_open_file")->m_value, shell::Json(nullptr));
}

TEST(Dispatch, MatchesTheWholeNameExactly)
{
    auto app = make_app({});
    // Near misses: other capitals, a trailing space, the empty name, and dotted names that no
    // handler takes.
    for (auto const* name : {"Take_Pending_Open_File", "take_pending_open_file ", "", "book.save", "nope.take"}) {
        auto responder = call(*app, name);
        // Fatal on purpose, since the next line dereferences the optional error.
        ASSERT_TRUE(responder->m_error) << name;
        EXPECT_EQ(*responder->m_error, shell::command_not_found_text(name));
    }
}
