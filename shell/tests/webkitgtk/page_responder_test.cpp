/*
 * Checks that a PageResponder used on a worker thread delivers its answer, and releases what its
 * deliver function holds, on the thread running the main loop. run_on_worker plays both sides: the
 * worker answers or drops the responder while the calling thread iterates the default GLib context
 * until the held object is gone. The tests then compare the recorded thread ids with their own and
 * check the JSON envelope, or the parcel that raw bytes are left in.
 */
#include "page_responder.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

using shell::Json;

namespace {

// Stands for what the deliver function holds of the web engine: it notes the thread it is released on.
struct EngineObject {
    ~EngineObject()
    {
        // The id is written before the flag, so a thread that sees released as true can read
        // released_on. The wakeup comes last because the main loop may be blocked and has to look
        // at the flag again.
        released_on = std::this_thread::get_id();
        released = true;
        g_main_context_wakeup(nullptr);
    }
    std::thread::id& released_on;
    std::atomic<bool>& released;
};

// A field nobody filled in fails the tests: the envelope stays empty, and a default thread id
// equals that of no running thread.
struct Outcome {
    std::optional<std::string> envelope;
    std::thread::id delivered_on;
    std::thread::id released_on;
};

// Hands one responder to a worker thread, which does `work` with it and drops its reference only once
// the UI thread (this test's main loop) has delivered the answer, or at once when `work` gave none.
Outcome run_on_worker(std::function<void(shell::Responder&)> work, shell::webkitgtk::ByteParcels& parcels)
{
    Outcome outcome;
    std::atomic<bool> delivered = false;
    std::atomic<bool> released = false;
    {
        auto held = std::make_shared<EngineObject>(outcome.released_on, released);
        // Moving held into the closure leaves no reference in this frame, so the EngineObject dies
        // with the deliver function.
        auto responder = std::make_shared<shell::webkitgtk::PageResponder>(parcels,
            [held = std::move(held), &outcome, &delivered](std::string envelope) {
            outcome.envelope = std::move(envelope);
            outcome.delivered_on = std::this_thread::get_id();
            delivered = true;
        });
        // The worker takes over the only reference held here, and the lambda is mutable so that it
        // can reset it on its own thread.
        std::thread worker([responder = std::move(responder), work = std::move(work), &delivered]() mutable {
            bool const answers = work != nullptr;
            if (answers)
                work(*responder);
            // With a null work this wait is skipped, since the answer then comes from dropping the
            // responder and waiting for it first would never end.
            while (answers && !delivered)
                std::this_thread::yield();
            responder.reset();
        });
        // TRUE lets the iteration block. A wakeup sent between the test of the flag and the call
        // is not lost, as GLib makes the next iteration return at once.
        while (!released)
            g_main_context_iteration(nullptr, TRUE);
        worker.join();
    }
    return outcome;
}

TEST(PageResponder, DeliversAndReleasesOnTheUiThreadWhicheverThreadAnswersOrDropsIt)
{
    struct Case {
        char const* name;
        std::function<void(shell::Responder&)> work;
        std::string envelope;
    };
    // In "answered twice" the first answer wins: the later resolve(2) must not change the
    // envelope.
    Case const cases[] = {
        {"resolved", [](shell::Responder& r) { r.resolve(Json{{"n", 1}}); }, R"({"ok":{"n":1}})"},
        {"rejected", [](shell::Responder& r) { r.reject("no such book"); }, R"({"err":"no such book"})"},
        {"answered twice", [](shell::Responder& r) { r.reject("first"); r.resolve(2); }, R"({"err":"first"})"},
        {"dropped without an answer", nullptr, R"({"err":"the command ended without an answer"})"},
    };
    shell::webkitgtk::ByteParcels parcels;
    for (auto const& c : cases) {
        auto outcome = run_on_worker(c.work, parcels);
        EXPECT_EQ(outcome.envelope, c.envelope) << c.name;
        EXPECT_EQ(outcome.delivered_on, std::this_thread::get_id()) << c.name;
        EXPECT_EQ(outcome.released_on, std::this_thread::get_id()) << c.name;
    }
}

TEST(PageResponder, RawBytesWaitAsAParcelThatThePageTakesOnce)
{
    shell::webkitgtk::ByteParcels parcels;
    auto outcome = run_on_worker([](shell::Responder& r) { r.resolve_bytes(shell::Bytes{7, 0, 255}); }, parcels);
    EXPECT_EQ(outcome.released_on, std::this_thread::get_id());
    ASSERT_TRUE(outcome.envelope);
    // The envelope carries only the parcel's id under "bytes"; the content is fetched with take,
    // and a second take of that id yields nothing.
    auto const id = Json::parse(*outcome.envelope).at("bytes").get<std::uint64_t>();
    auto const parcel = parcels.take(id);
    ASSERT_TRUE(parcel);
    EXPECT_EQ(parcel->read_all().value(), (shell::Bytes{7, 0, 255}));
    EXPECT_FALSE(parcels.take(id));
}

}
