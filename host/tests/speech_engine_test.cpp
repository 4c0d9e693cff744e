/*
 * Drives the speech engine with espeak-ng voices and a device that only stores samples, and checks
 * the events it reports. speak() returns an id and the outcome arrives through a callback, where
 * Speaker keeps each event with the time and the sample count at that moment; tests wait on those
 * records before asserting. The last tests cover the parts without sound: rate and pitch scaling,
 * the mapping from reported positions to words, and the checks on a request's arguments.
 */
#include "commands/speech.h"
#include "lib/speech_engine.h"
#include "lib/speech_words.h"
#include "recording_responder.h"

#include <gtest/gtest.h>
#include <unicode/unistr.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using orvel::SpeechEventType;

// A device that plays everything at once into memory.
struct Recording {
    std::mutex mutex;
    std::vector<std::int16_t> samples;

    std::size_t size()
    {
        std::lock_guard lock(mutex);
        return samples.size();
    }
};

class BufferSink final : public orvel::AudioSink {
public:
    explicit BufferSink(std::shared_ptr<Recording> recording) : m_recording(std::move(recording)) {}
    // Takes the whole block at once and ignores the flag, as no time passes in playing. An
    // utterance therefore runs as fast as its sound is produced.
    shell::Result<void> write(std::span<std::int16_t const> samples, std::atomic<bool> const&) override
    {
        std::lock_guard lock(m_recording->mutex);
        m_recording->samples.insert(m_recording->samples.end(), samples.begin(), samples.end());
        m_played += samples.size();
        return {};
    }
    // Everything written counts as played at once, so word boundaries come without the delay of a
    // real device.
    std::uint64_t played() override { return m_played; }
    // Pausing does nothing here, so the pause test passes only if the engine itself stops writing.
    void pause() override {}
    void resume() override {}
    void stop() override {}

private:
    std::shared_ptr<Recording> m_recording;
    std::uint64_t m_played = 0;
};

class BufferOutput final : public orvel::AudioOutput {
public:
    explicit BufferOutput(std::shared_ptr<Recording> recording) : m_recording(std::move(recording)) {}
    // Every open makes a new sink whose played count starts at zero, while all sinks add to the
    // same Recording.
    shell::Result<std::unique_ptr<orvel::AudioSink>> open(int) override
    {
        return std::unique_ptr<orvel::AudioSink>(std::make_unique<BufferSink>(m_recording));
    }

private:
    std::shared_ptr<Recording> m_recording;
};

class MissingOutput final : public orvel::AudioOutput {
public:
    shell::Result<std::unique_ptr<orvel::AudioSink>> open(int) override { return shell::Error{"no sound card"}; }
};

struct Heard {
    orvel::SpeechEvent event;
    std::size_t samples_before; // what the device had been given when the event came
    std::chrono::steady_clock::time_point at;
};

// An engine whose events are kept, with the means to wait for an utterance's last one.
class Speaker {
public:
    // Without an output given, the engine plays into m_recording; with one, such as MissingOutput,
    // m_recording stays empty.
    explicit Speaker(std::unique_ptr<orvel::AudioOutput> output = nullptr)
        : m_recording(std::make_shared<Recording>())
        , m_engine(output ? std::move(output) : std::make_unique<BufferOutput>(m_recording), [this](orvel::SpeechEvent const& event) {
            // Takes m_mutex, then the recording's mutex inside size(). A `wanted` that reads the
            // recording during wait_for takes them in the same order, so the two do not deadlock.
            std::lock_guard lock(m_mutex);
            m_heard.push_back({event, m_recording->size(), std::chrono::steady_clock::now()});
            m_changed.notify_all();
        })
    {
    }

    orvel::SpeechEngine& engine() { return m_engine; }
    Recording& recording() { return *m_recording; }

    // Waits for the first event of `id` that `wanted` accepts.
    Heard wait_for(std::uint64_t id, std::function<bool(orvel::SpeechEvent const&)> wanted)
    {
        std::unique_lock lock(m_mutex);
        Heard found{};
        // Scans the events from the start on each wake, so one that came before the call is found
        // too. After 20 seconds the check below fails and an empty Heard is returned, without
        // ending the test.
        auto const seen = m_changed.wait_for(lock, 20s, [&] {
            for (auto const& heard : m_heard) {
                if (heard.event.id == id && wanted(heard.event)) {
                    found = heard;
                    return true;
                }
            }
            return false;
        });
        EXPECT_TRUE(seen) << "no such event for utterance " << id;
        return found;
    }

    // An utterance is expected to close with End or Error, so the tests read its event list only
    // after this returns.
    Heard wait_for_last(std::uint64_t id)
    {
        return wait_for(id, [](auto const& event) { return event.type == SpeechEventType::End || event.type == SpeechEventType::Error; });
    }

    std::vector<Heard> events_of(std::uint64_t id)
    {
        std::lock_guard lock(m_mutex);
        std::vector<Heard> found;
        for (auto const& heard : m_heard)
            if (heard.event.id == id)
                found.push_back(heard);
        return found;
    }

private:
    std::shared_ptr<Recording> m_recording;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Heard> m_heard;
    // Declared last so that it is built after the mutex, the list and the recording its callback
    // uses, and destroyed before them.
    orvel::SpeechEngine m_engine;
};

// Cuts by UTF-16 units, as event offsets count those and not bytes. In "Le garçon", index 3 and
// length 6 give "garçon", which is 7 bytes in UTF-8.
std::string utf16_slice(std::string const& utf8, std::size_t index, std::size_t length)
{
    std::string out;
    icu::UnicodeString::fromUTF8(utf8).tempSubString(static_cast<int32_t>(index), static_cast<int32_t>(length)).toUTF8String(out);
    return out;
}

std::vector<std::string> spoken_words(Speaker& speaker, std::uint64_t id, std::string const& text)
{
    std::vector<std::string> words;
    for (auto const& heard : speaker.events_of(id))
        if (heard.event.type == SpeechEventType::Boundary)
            words.push_back(utf16_slice(text, heard.event.char_index, heard.event.char_length));
    return words;
}

orvel::SpeechRequest say(std::string text, std::string voice = {})
{
    return {.text = std::move(text), .voice = std::move(voice)};
}

// Sixty sentences of eleven words, 660 in all, so that speech is still under way when a test
// pauses or cancels it, even with a device that takes sound at once.
std::string const LONG_TEXT = [] {
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "The wagon crossed the long bridge at dawn and went on. ";
    return text;
}();

}

TEST(SpeechEngine, SpeaksAKnownSentenceIntoSamplesWithABoundaryAsEachWordIsPlayed)
{
    Speaker speaker;
    std::string const text = "The quick brown fox jumps over the lazy dog.";
    auto const id = speaker.engine().speak(say(text));
    auto const last = speaker.wait_for_last(id);
    ASSERT_EQ(last.event.type, SpeechEventType::End) << last.event.error;

    auto const samples = speaker.recording().size();
    EXPECT_GT(samples, 22050u) << "over a second of speech at espeak-ng's 22,050 Hz";
    // The vector is read without its mutex, which relies on the only utterance having ended. A
    // peak above 1000 shows that the samples are not silence.
    auto const& recorded = speaker.recording().samples;
    EXPECT_GT(*std::max_element(recorded.begin(), recorded.end()), 1000);

    auto const events = speaker.events_of(id);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().event.type, SpeechEventType::Start);
    EXPECT_EQ(spoken_words(speaker, id, text), (std::vector<std::string>{"The", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog"}));
    // Each word comes once its sound has gone to the device, not all of them before or after it.
    std::vector<std::size_t> given;
    for (auto const& heard : events)
        if (heard.event.type == SpeechEventType::Boundary)
            given.push_back(heard.samples_before);
    // Some sound comes before the first word's event and some after the last one's. The counts
    // never fall and end higher than they began, so the events are spread over the speech.
    EXPECT_GT(given.front(), 0u);
    EXPECT_TRUE(std::is_sorted(given.begin(), given.end()));
    EXPECT_LT(given.back(), samples);
    EXPECT_GT(given.back(), given.front());
}

TEST(SpeechEngine, MarksEveryReportedWordAtItsUtf16Offsets)
{
    struct Case {
        char const* voice;
        std::string text;
        std::vector<std::string> words;
    };
    std::vector<Case> const cases{
        {"English (America)", "Hello wide world, said Ann.", {"Hello", "wide", "world", "said", "Ann"}},
        {"French (France)", "Le garçon mange une pomme à côté de l'église.",
            {"Le", "garçon", "mange", "une", "pomme", "à", "côté", "de", "l'église"}},
        {"German", "Über große Bären wacht Jürgen.", {"Über", "große", "Bären", "wacht", "Jürgen"}},
        // Two UTF-16 units each, the emoji read as two words: the words after them lie one unit further
        // on than their code points.
        {"English (America)", "Emoji 😀 here and 𝔸 too.", {"Emoji", "😀", "😀", "here", "and", "𝔸", "too"}},
    };
    Speaker speaker;
    for (auto const& example : cases) {
        auto const id = speaker.engine().speak(say(example.text, example.voice));
        auto const last = speaker.wait_for_last(id);
        ASSERT_EQ(last.event.type, SpeechEventType::End) << example.text << ": " << last.event.error;
        // In the emoji text, "here" begins at UTF-16 index 9 but at code point 8, so an offset
        // counted in code points would cut out " her".
        EXPECT_EQ(spoken_words(speaker, id, example.text), example.words) << example.text;
    }
}

TEST(SpeechEngine, CancelStopsTheUtteranceWithin100MsAndDropsTheQueuedOnes)
{
    Speaker speaker;
    auto const long_one = speaker.engine().speak(say(LONG_TEXT));
    auto const queued = speaker.engine().speak(say("Never spoken."));
    // Cancelling before the first word could find the utterance still queued, which is reported as
    // "canceled" and not "interrupted".
    speaker.wait_for(long_one, [](auto const& event) { return event.type == SpeechEventType::Boundary; });
    // The clock is read before the call, so time spent inside cancel() counts. The end is stamped
    // in the callback, so the wake-up of this thread does not.
    auto const asked = std::chrono::steady_clock::now();
    speaker.engine().cancel();
    auto const stopped = speaker.wait_for_last(long_one);
    EXPECT_EQ(stopped.event.type, SpeechEventType::Error);
    EXPECT_EQ(stopped.event.error, "interrupted");
    EXPECT_LE(stopped.at - asked, 100ms);
    EXPECT_EQ(speaker.wait_for_last(queued).event.error, "canceled");
    EXPECT_EQ(speaker.events_of(queued).size(), 1u) << "a dropped utterance never starts";

    auto const next = speaker.engine().speak(say("Spoken after all."));
    EXPECT_EQ(speaker.wait_for_last(next).event.type, SpeechEventType::End);
}

TEST(SpeechEngine, APausedUtteranceGivesNoSoundUntilResumed)
{
    Speaker speaker;
    auto const id = speaker.engine().speak(say(LONG_TEXT));
    speaker.wait_for(id, [](auto const& event) { return event.type == SpeechEventType::Boundary; });
    speaker.engine().pause();
    // Lets a write already under way finish before the count is taken.
    std::this_thread::sleep_for(50ms);
    auto const held = speaker.recording().size();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(speaker.recording().size(), held);
    speaker.engine().resume();
    // The condition is checked on entry and when an event arrives, so new samples alone do not end
    // the wait; the next event after them does.
    speaker.wait_for(id, [&](auto const&) { return speaker.recording().size() > held; });
    speaker.engine().cancel();
    speaker.wait_for_last(id);
}

TEST(SpeechEngine, AnUnknownVoiceOrAMissingDeviceEndsInAnErrorEvent)
{
    {
        Speaker speaker;
        auto const id = speaker.engine().speak(say("Hello.", "No Such Voice"));
        // The comma operator waits for the last event before the list is copied. The list holds
        // just that error, so no Start is sent for a missing voice.
        auto const events = (speaker.wait_for_last(id), speaker.events_of(id));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].event.type, SpeechEventType::Error);
        EXPECT_EQ(events[0].event.error, "voice-unavailable");
        EXPECT_EQ(speaker.recording().size(), 0u);
    }
    {
        Speaker speaker(std::make_unique<MissingOutput>());
        auto const id = speaker.engine().speak(say("Hello."));
        EXPECT_EQ(speaker.wait_for_last(id).event.error, "No audio output: no sound card");
        // A silent utterance (a voice's probe) needs no device.
        auto const probe = speaker.engine().speak({".", "", 2.0, 1.0, 0.0});
        EXPECT_EQ(speaker.wait_for_last(probe).event.type, SpeechEventType::End);
    }
}

TEST(SpeechEngine, ListsEveryInstalledVoiceWithItsLanguageTag)
{
    Speaker speaker;
    auto const voices = speaker.engine().voices();
    ASSERT_TRUE(voices.ok()) << voices.error();
    EXPECT_GT(voices.value().size(), 50u);
    auto const has = [&](std::string const& name, std::string const& lang) {
        return std::any_of(voices.value().begin(), voices.value().end(), [&](auto const& voice) { return voice.name == name && voice.language == lang; });
    };
    EXPECT_TRUE(has("French (France)", "fr-FR"));
    EXPECT_TRUE(has("English (America)", "en-US"));
    EXPECT_TRUE(has("Vietnamese (Central)", "vi-VN-x-central"));
    EXPECT_EQ(voices.value().front().to_json().value("gender", ""), "male");
}

TEST(SpeechEngine, MapsRateAndPitchOntoEspeakNgRanges)
{
    struct Case {
        double factor;
        int rate;
        int pitch;
    };
    // Factor 1 stands for 175 words per minute and pitch 50. Rates are rounded and kept within 80
    // to 450: 0.5 gives 87.5, so 88, and 0.1 gives 17.5, so 80. Pitch stops at 100, so 10.0 gives
    // the same as 2.0.
    for (auto const& [factor, rate, pitch] : std::vector<Case>{{1.0, 175, 50}, {0.5, 88, 25}, {2.0, 350, 100}, {10.0, 450, 100}, {0.1, 80, 5}}) {
        EXPECT_EQ(orvel::espeak_rate(factor), rate) << factor;
        EXPECT_EQ(orvel::espeak_pitch(factor), pitch) << factor;
    }
}

TEST(SpokenWords, TakesEachReportedPositionForTheWholeWordThereAndRepeatsOneInsideTheLast)
{
    struct Case {
        std::string text;
        std::vector<int> positions; // as espeak-ng reports them: 1-based code points
        std::vector<std::string> words;
    };
    // A position on blanks or a quote mark before a word leads to that word: 1 in "“Quoted,”" is
    // the quote and gives "Quoted". Position 5 in "an 😀 face" is the blank after the emoji, yet it
    // repeats the emoji and does not run on to "face". Position 40 lies past the end of its text
    // and gives nothing.
    std::vector<Case> const cases{
        {"A well-known fact, isn't it?", {1, 3, 14, 20, 26}, {"A", "well-known", "fact", "isn't", "it"}},
        // "3:45" read as three words, the last of them at a position inside it.
        {"at 3:45 today", {1, 4, 6, 7, 9}, {"at", "3:45", "3:45", "3:45", "today"}},
        {"“Quoted,” she said…", {1, 11, 15}, {"Quoted", "she", "said"}},
        {"  spaced   out  ", {1, 12, 40}, {"spaced", "out"}},
        {"an 😀 face", {1, 4, 5, 6}, {"an", "😀", "😀", "face"}},
        {"déjà vu", {1, 2, 6}, {"déjà", "déjà", "vu"}},
    };
    for (auto const& example : cases) {
        orvel::SpokenWords words(example.text);
        std::vector<std::string> found;
        for (auto position : example.positions)
            if (auto span = words.word_at(position))
                found.push_back(utf16_slice(example.text, span->index, span->length));
        EXPECT_EQ(found, example.words) << example.text;
    }
}

TEST(SpeechArguments, RefusesWhatIsNoUtterance)
{
    struct Case {
        shell::Json args;
        std::string error;
    };
    // Builds the expected message with the program's own function, so the cases fix the argument
    // and the stated range, not the wording around them.
    auto const invalid = [](char const* argument, char const* expected) { return shell::invalid_argument_text("speech_speak", argument, expected); };
    std::vector<Case> const cases{
        {shell::Json::object(), invalid("text", "a string")},
        {{{"text", nullptr}}, invalid("text", "a string")},
        {{{"text", 5}}, invalid("text", "a string")},
        {{{"text", std::string(orvel::MAX_SPEECH_TEXT_BYTES + 1, 'a')}}, invalid("text", "at most 100000 bytes")},
        {{{"text", "Hi"}, {"voice", 3}}, invalid("voice", "a string")},
        {{{"text", "Hi"}, {"rate", "fast"}}, invalid("rate", "a number from 0.1 to 10")},
        {{{"text", "Hi"}, {"rate", 0}}, invalid("rate", "a number from 0.1 to 10")},
        {{{"text", "Hi"}, {"pitch", 2.5}}, invalid("pitch", "a number from 0 to 2")},
        {{{"text", "Hi"}, {"volume", -1}}, invalid("volume", "a number from 0 to 1")},
    };
    for (auto const& example : cases) {
        shell::Invocation call{"speech_speak", example.args, std::nullopt, std::make_shared<RecordingResponder>()};
        auto const request = orvel::read_speech_request(call);
        ASSERT_FALSE(request.ok()) << example.args.dump().substr(0, 80);
        EXPECT_EQ(request.error(), example.error);
    }
    // Values on the limits are accepted: text of exactly MAX_SPEECH_TEXT_BYTES, pitch 0 and volume
    // 1. The rate is given as the integer 2 and read as 2.0.
    shell::Invocation call{"speech_speak", {{"text", std::string(orvel::MAX_SPEECH_TEXT_BYTES, 'a')}, {"voice", "German"}, {"rate", 2}, {"pitch", 0}, {"volume", 1}},
        std::nullopt, std::make_shared<RecordingResponder>()};
    auto const request = orvel::read_speech_request(call);
    ASSERT_TRUE(request.ok()) << request.error();
    EXPECT_EQ(request.value().voice, "German");
    EXPECT_EQ(request.value().rate, 2.0);
}
