#pragma once

#include "audio_output.h"

#include "shell/json.h"
#include "shell/result.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvel {

struct SpeechVoice {
    std::string name;
    std::string language; // a BCP 47 tag ("en-GB"), empty when the voice names none
    std::string gender;   // "male", "female", or empty when unknown

    shell::Json to_json() const;
};

// The page's rate, pitch and volume: 1 is the synthesiser's own default, rate 2 twice its speed.
struct SpeechRequest {
    std::string text;
    std::string voice; // a name from the voice list; empty for the synthesiser's default
    double rate = 1.0;
    double pitch = 1.0;
    double volume = 1.0;
};

enum class SpeechEventType {
    Start,
    Boundary,
    End,
    Error,
};

// The error texts of an utterance that did not end by itself.
inline constexpr char const* SPEECH_INTERRUPTED = "interrupted";   // cancelled while speaking
inline constexpr char const* SPEECH_CANCELED = "canceled";         // cancelled before it began
inline constexpr char const* SPEECH_UNKNOWN_VOICE = "voice-unavailable";
inline constexpr char const* SPEECH_FAILED = "synthesis-failed";
inline constexpr char const* NO_AUDIO_OUTPUT = "No audio output: ";

struct SpeechEvent {
    std::uint64_t id = 0;
    SpeechEventType type = SpeechEventType::Start;
    std::size_t char_index = 0;  // UTF-16 offsets into the utterance's text (boundaries)
    std::size_t char_length = 0;
    std::string error;

    shell::Json to_json() const;
};

using SpeechEventSink = std::function<void(SpeechEvent const&)>;

// espeak-ng's rate in words per minute and pitch (0..100) for the page's factors.
int espeak_rate(double rate);
int espeak_pitch(double pitch);
int espeak_volume(double volume);

// The speech synthesiser: espeak-ng, which holds one voice and one utterance for the whole
// process, runs on the engine's thread and is touched from nowhere else (one engine at a time). Utterances are spoken in
// the order given; each answers start, its word boundaries as their sound is heard, and an end or
// an error. Safe to call from any thread; events arrive on the speech thread.
class SpeechEngine {
public:
    SpeechEngine(std::unique_ptr<AudioOutput> output, SpeechEventSink sink);
    ~SpeechEngine();

    SpeechEngine(SpeechEngine const&) = delete;
    SpeechEngine& operator=(SpeechEngine const&) = delete;

    // Every installed voice, once the synthesiser has started (or why it could not).
    shell::Result<std::vector<SpeechVoice>> voices();
    // Queues the utterance; answers its id, which its events carry.
    std::uint64_t speak(SpeechRequest request);
    void pause();
    void resume();
    // Ends the utterance being spoken and drops the queued ones; a pause ends with them.
    void cancel();

private:
    struct Job {
        std::uint64_t id;
        SpeechRequest request;
    };
    void run();
    void speak_one(Job const& job);
    // Waits while paused; answers false when the utterance was cancelled meanwhile.
    bool wait_while_paused();
    void emit(SpeechEvent event) const;

    std::unique_ptr<AudioOutput> m_output;
    SpeechEventSink m_sink;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_queue;
    std::uint64_t m_last_id = 0;
    // Set by cancel(), cleared when the next utterance begins: the one being spoken stops.
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_quit{false};
    bool m_ready = false;
    int m_sample_rate = 0;
    std::optional<std::string> m_start_failure;
    std::vector<SpeechVoice> m_voices;
    std::vector<std::string> m_voice_files; // beside m_voices: what espeak-ng loads the voice by

    std::thread m_thread;
};

}
