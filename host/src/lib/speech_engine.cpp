/*
 * Speaks queued texts through espeak-ng on one thread of its own and reports their progress as
 * events. Callers only change the queue and the flags under the mutex; run() takes one job at a
 * time and speak_one() sets the voice, opens a sink and starts the synthesis. espeak-ng then calls
 * synth_callback, which finds the current SpokenUtterance through t_speaking; that object writes
 * the sound in small pieces and holds each word back until the sink has played up to it. Pause and
 * cancel are flags that are looked at between pieces.
 */
#include "speech_engine.h"

#include "speech_words.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>

namespace orvel {

namespace {

// espeak-ng hands its sound over in buffers this long; an utterance stops at most this much
// synthesis after a cancel.
constexpr int SYNTH_BUFFER_MS = 50;
// Sound goes to the device in pieces this long, so that pause and cancel are heard at once.
constexpr int PIECE_MS = 20;
constexpr auto DRAIN_STEP = std::chrono::milliseconds(10);
constexpr char const* DEFAULT_VOICE = "en";

// Multiplies the value that stands for factor 1 and clamps before rounding, so a huge factor
// cannot overflow the int. With 50 at one and bounds 0 to 100, a pitch of 1.5 gives 75 and a pitch
// of 3 gives 100. NaN and infinity count as factor 1, since clamping would let NaN through.
int scaled(double factor, double at_one, double low, double high)
{
    if (!std::isfinite(factor))
        factor = 1.0;
    return static_cast<int>(std::lround(std::clamp(factor * at_one, low, high)));
}

// espeak-ng spells its tags in lower case ("en-gb", "vi-vn-x-central"); the page expects BCP 47's
// casing: regions upper case, scripts title case, private-use parts as they are.
std::string language_tag(std::string_view espeak_tag)
{
    std::string tag;
    bool first = true;
    bool private_use = false;
    std::size_t start = 0;
    while (start <= espeak_tag.size()) {
        auto end = espeak_tag.find('-', start);
        if (end == std::string_view::npos)
            end = espeak_tag.size();
        std::string part(espeak_tag.substr(start, end - start));
        for (auto& c : part)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The first part is the language and stays lower case even at two letters; parts after an
        // "x" are left alone too. So "vi-vn-x-central" becomes "vi-VN-x-central".
        if (!first && !private_use) {
            if (part.size() == 2)
                for (auto& c : part)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            else if (part.size() == 4)
                part[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
        }
        if (part == "x")
            private_use = true;
        if (!first)
            tag += '-';
        tag += part;
        first = false;
        start = end + 1;
    }
    return tag;
}

// A voice's languages are a list of (priority byte, tag) ending in an empty tag; the first is its own.
std::string first_language(char const* languages)
{
    // Byte 0 is the priority and the tag starts at byte 1; a zero in either place means there is
    // no tag to read.
    if (!languages || !languages[0] || !languages[1])
        return {};
    return language_tag(languages + 1);
}

std::string gender_name(unsigned char gender)
{
    switch (gender) {
    case 1:
        return "male";
    case 2:
        return "female";
    default:
        return {};
    }
}

char const* event_type_name(SpeechEventType type)
{
    switch (type) {
    case SpeechEventType::Start:
        return "start";
    case SpeechEventType::Boundary:
        return "boundary";
    case SpeechEventType::End:
        return "end";
    case SpeechEventType::Error:
        return "error";
    }
    return "error";
}

// The silent probe of a voice needs no device: its sound is dropped as it comes.
class SilentSink final : public AudioSink {
public:
    // Counts samples as played the moment they are written, so word boundaries fall due at once
    // and drain() has nothing to wait for.
    shell::Result<void> write(std::span<std::int16_t const> samples, std::atomic<bool> const&) override
    {
        m_written += samples.size();
        return {};
    }
    std::uint64_t played() override { return m_written; }
    void pause() override {}
    void resume() override {}
    void stop() override {}

private:
    std::uint64_t m_written = 0;
};

// One utterance on its way: espeak-ng's sound and word events in, the sound to the sink and each
// word's boundary out once the sink has played the sample the word begins at.
class SpokenUtterance {
public:
    using Emit = std::function<void(SpeechEvent)>;
    using WaitWhilePaused = std::function<bool()>;

    // The piece length is counted in samples: at 22050 Hz, 22050 * 20 / 1000 = 441. The sink and
    // both flags are held by reference and must outlive this object.
    SpokenUtterance(std::uint64_t id, std::string_view text, int sample_rate, AudioSink& sink, std::atomic<bool> const& abort,
        std::atomic<bool> const& paused, WaitWhilePaused wait, Emit emit)
        : m_id(id), m_words(text), m_piece(static_cast<std::size_t>(sample_rate * PIECE_MS / 1000)), m_sink(sink)
        , m_abort(abort), m_paused(paused), m_wait(std::move(wait)), m_emit(std::move(emit))
    {
    }

    // espeak-ng's synthesis callback: answers 1 to make it stop.
    int take(short* wav, int count, espeak_EVENT* events)
    {
        // Words are queued before this buffer's sound is written, so that they can be announced
        // while its pieces play. A negative sample position is raised to 0 first, as the unsigned
        // conversion would turn it into a huge one that is never reached.
        for (auto* event = events; event && event->type != espeakEVENT_LIST_TERMINATED; ++event) {
            if (event->type != espeakEVENT_WORD)
                continue;
            if (auto span = m_words.word_at(event->text_position))
                m_due.push_back({static_cast<std::uint64_t>(std::max(0, event->sample)), *span});
        }
        // A call without sound gives an empty span: the loop is skipped, but words that have been
        // heard meanwhile are still emitted below.
        std::span<std::int16_t const> samples(wav, wav && count > 0 ? static_cast<std::size_t>(count) : 0);
        while (!samples.empty()) {
            // The pause comes first because it may end in a cancel, in which case nothing more may
            // be written.
            if (!hold_while_paused() || m_abort)
                return 1;
            auto const piece = samples.first(std::min(m_piece, samples.size()));
            auto written = m_sink.write(piece, m_abort);
            if (!written) {
                m_failure = written.error();
                return 1;
            }
            m_written += piece.size();
            samples = samples.subspan(piece.size());
            emit_heard();
        }
        emit_heard();
        return m_abort ? 1 : 0;
    }

    // After the last sound was handed over: waits until it has been heard, giving the last words.
    void drain()
    {
        // The flags are looked at again every 10 ms, so pause and cancel also work while only the
        // tail of the sound is left to play.
        while (!m_abort && m_sink.played() < m_written) {
            if (!hold_while_paused())
                return;
            std::this_thread::sleep_for(DRAIN_STEP);
            emit_heard();
        }
        if (!m_abort)
            emit_heard(true);
    }

    std::optional<std::string> const& failure() const { return m_failure; }

private:
    struct DueWord {
        std::uint64_t sample;
        TextSpan span;
    };

    bool hold_while_paused()
    {
        if (!m_paused)
            return true;
        // The sink is resumed even when the wait ended in a cancel, so it is never left paused
        // behind this call.
        m_sink.pause();
        auto const go_on = m_wait();
        m_sink.resume();
        return go_on;
    }

    // Emits from the front of m_due while the word's first sample is at or below the played count:
    // with 441 played, words at 0 and 441 go out and one at 900 waits. With all set, the position
    // is ignored, so that words placed past the last written sample are not lost.
    void emit_heard(bool all = false)
    {
        auto const heard = m_sink.played();
        while (!m_due.empty() && (all || m_due.front().sample <= heard)) {
            auto const& due = m_due.front();
            m_emit({m_id, SpeechEventType::Boundary, due.span.index, due.span.length, {}});
            m_due.pop_front();
        }
    }

    std::uint64_t m_id;
    SpokenWords m_words;
    std::size_t m_piece;
    AudioSink& m_sink;
    std::atomic<bool> const& m_abort;
    std::atomic<bool> const& m_paused;
    WaitWhilePaused m_wait;
    Emit m_emit;
    std::deque<DueWord> m_due;
    std::uint64_t m_written = 0;
    std::optional<std::string> m_failure;
};

// espeak-ng calls back on the thread that synthesises, the speech thread.
thread_local SpokenUtterance* t_speaking = nullptr;

// Without a current utterance the answer is 1, which stops the synthesis.
int synth_callback(short* wav, int count, espeak_EVENT* events)
{
    return t_speaking ? t_speaking->take(wav, count, events) : 1;
}

// espeak-ng is one synthesiser for the whole process, which does not start again once terminated:
// it is started once and left running until the process ends. Answers its sample rate, or 0.
int started_espeak()
{
    // The static initialiser runs once per process, even with several callers, and its result is
    // kept: after a failed start each later call answers 0 without trying again.
    static int const rate = [] {
        auto const rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, SYNTH_BUFFER_MS, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (rate > 0)
            espeak_SetSynthCallback(synth_callback);
        return rate > 0 ? rate : 0;
    }();
    return rate;
}

}

shell::Json SpeechVoice::to_json() const
{
    shell::Json voice{{"name", name}, {"lang", language}};
    if (!gender.empty())
        voice["gender"] = gender;
    return voice;
}

shell::Json SpeechEvent::to_json() const
{
    shell::Json event{{"id", id}, {"type", event_type_name(type)}};
    if (type == SpeechEventType::Boundary) {
        event["charIndex"] = char_index;
        event["charLength"] = char_length;
    }
    if (type == SpeechEventType::Error)
        event["error"] = error;
    return event;
}

int espeak_rate(double rate) { return scaled(rate, espeakRATE_NORMAL, espeakRATE_MINIMUM, espeakRATE_MAXIMUM); }
int espeak_pitch(double pitch) { return scaled(pitch, 50, 0, 100); }
int espeak_volume(double volume) { return scaled(volume, 100, 0, 200); }

// The thread starts inside the initialiser list and uses the other members at once, so m_thread
// must stay the last member declared in the class.
SpeechEngine::SpeechEngine(std::unique_ptr<AudioOutput> output, SpeechEventSink sink)
    : m_output(std::move(output)), m_sink(std::move(sink)), m_thread([this] { run(); })
{
}

// The flags are set under the mutex so that a waiter cannot check its condition, miss the
// notification and then sleep on. The join keeps the members alive until run() has returned.
SpeechEngine::~SpeechEngine()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_abort = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

// Blocks until run() has published either the voice list or the start failure.
shell::Result<std::vector<SpeechVoice>> SpeechEngine::voices()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_ready; });
    if (m_start_failure)
        return shell::Error{*m_start_failure};
    return m_voices;
}

// Ids count up from 1. A speak() right after cancel() is not caught by it: the abort flag is
// cleared when the next job is taken from the queue.
std::uint64_t SpeechEngine::speak(SpeechRequest request)
{
    std::uint64_t id = 0;
    {
        std::lock_guard lock(m_mutex);
        id = ++m_last_id;
        m_queue.push_back({id, std::move(request)});
    }
    m_changed.notify_all();
    return id;
}

// Needs no notification, as no waiter is waiting for a pause to begin; the speech thread sees the
// flag before its next piece or job.
void SpeechEngine::pause() { m_paused = true; }

void SpeechEngine::resume()
{
    {
        std::lock_guard lock(m_mutex);
        m_paused = false;
    }
    m_changed.notify_all();
}

// The queue is swapped out under the lock, but its errors are emitted after the lock is released:
// a listener that calls back into the engine would otherwise block on the same mutex. These errors
// are sent from the calling thread.
void SpeechEngine::cancel()
{
    std::deque<Job> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_queue);
        m_abort = true;
        m_paused = false;
    }
    m_changed.notify_all();
    for (auto const& job : dropped)
        emit({job.id, SpeechEventType::Error, 0, 0, SPEECH_CANCELED});
}

bool SpeechEngine::wait_while_paused()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_paused || m_abort || m_quit; });
    return !m_abort && !m_quit;
}

void SpeechEngine::emit(SpeechEvent event) const
{
    // While the program closes, whoever listened may be gone already.
    if (m_sink && !m_quit)
        m_sink(event);
}

void SpeechEngine::run()
{
    auto const rate = started_espeak();
    {
        std::lock_guard lock(m_mutex);
        // A failed start does not end the thread: the loop below still takes jobs, and speak_one()
        // answers each with an error.
        if (rate <= 0) {
            m_start_failure = "espeak-ng could not start (are its voice data installed?)";
        } else {
            m_sample_rate = rate;
            auto const** listed = espeak_ListVoices(nullptr);
            for (auto const** voice = listed; voice && *voice; ++voice) {
                // Entries without a name or identifier are left out of both lists, since a voice's
                // index in m_voices must also find its file in m_voice_files.
                if (!(*voice)->name || !(*voice)->identifier)
                    continue;
                m_voices.push_back({(*voice)->name, first_language((*voice)->languages), gender_name((*voice)->gender)});
                m_voice_files.emplace_back((*voice)->identifier);
            }
        }
        m_ready = true;
    }
    m_changed.notify_all();

    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_quit || (!m_queue.empty() && !m_paused); });
            if (m_quit)
                break;
            // Taking the job and clearing the abort flag happen under one lock, so a concurrent
            // cancel() either finds the job still queued or sets the flag after it was cleared
            // here. In between, the cancel would be lost.
            job = std::move(m_queue.front());
            m_queue.pop_front();
            m_abort = false;
        }
        speak_one(job);
    }
}

void SpeechEngine::speak_one(Job const& job)
{
    auto const fail = [&](std::string error) { emit({job.id, SpeechEventType::Error, 0, 0, std::move(error)}); };
    // The start failure, voices and sample rate are read without the lock: this same thread wrote
    // them before its loop began and they do not change afterwards.
    if (m_start_failure)
        return fail(SPEECH_FAILED);
    auto const& request = job.request;
    std::string file = DEFAULT_VOICE;
    if (!request.voice.empty()) {
        auto const found = std::find_if(m_voices.begin(), m_voices.end(), [&](auto const& voice) { return voice.name == request.voice; });
        if (found == m_voices.end())
            return fail(SPEECH_UNKNOWN_VOICE);
        file = m_voice_files[static_cast<std::size_t>(found - m_voices.begin())];
    }
    if (espeak_SetVoiceByName(file.c_str()) != EE_OK)
        return fail(SPEECH_UNKNOWN_VOICE);
    espeak_SetParameter(espeakRATE, espeak_rate(request.rate), 0);
    espeak_SetParameter(espeakPITCH, espeak_pitch(request.pitch), 0);
    espeak_SetParameter(espeakVOLUME, espeak_volume(request.volume), 0);

    std::unique_ptr<AudioSink> sink;
    // A volume of zero or below opens no device, yet the text is still synthesised, so its start,
    // boundaries and end are reported.
    if (request.volume > 0) {
        auto opened = m_output->open(m_sample_rate);
        if (!opened)
            return fail(NO_AUDIO_OUTPUT + opened.error());
        sink = std::move(opened).value();
    } else {
        sink = std::make_unique<SilentSink>();
    }
    // Catches a cancel that came while the voice was set or the device opened; such an utterance
    // gets its error without a start event.
    if (m_abort)
        return fail(SPEECH_INTERRUPTED);
    emit({job.id, SpeechEventType::Start, 0, 0, {}});

    SpokenUtterance utterance(job.id, request.text, m_sample_rate, *sink, m_abort, m_paused,
        [this] { return wait_while_paused(); }, [this](SpeechEvent event) { emit(std::move(event)); });
    // Set only around the synthesis, because the pointer refers to a local object. The length
    // passed below counts the terminating zero, hence size() + 1.
    t_speaking = &utterance;
    auto const status = espeak_Synth(request.text.c_str(), request.text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    t_speaking = nullptr;
    if (status == EE_OK && !utterance.failure() && !m_abort)
        utterance.drain();
    // A sink failure and a cancel both stop the synthesis through the callback, so they are
    // checked before the status: the event then carries the real cause instead of a general
    // synthesis failure.
    if (utterance.failure()) {
        sink->stop();
        return fail(NO_AUDIO_OUTPUT + *utterance.failure());
    }
    if (m_abort) {
        sink->stop();
        return fail(SPEECH_INTERRUPTED);
    }
    if (status != EE_OK)
        return fail(SPEECH_FAILED);
    emit({job.id, SpeechEventType::End, 0, 0, {}});
}

}
