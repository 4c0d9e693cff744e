#pragma once

#include "lib/audio_output.h"
#include "lib/speech_engine.h"

#include "shell/context.h"
#include "shell/invocation.h"

#include <functional>
#include <memory>
#include <mutex>

namespace orvel {

// The longest text one utterance takes (the page speaks a few sentences at a time).
inline constexpr std::size_t MAX_SPEECH_TEXT_BYTES = 100'000;

// The program's one speech engine, started at its first use (the synthesiser loads its data then),
// whose events reach the page as `speech-event`.
class SpeechService {
public:
    using OutputFactory = std::function<std::unique_ptr<AudioOutput>()>;

    explicit SpeechService(OutputFactory make_output);
    SpeechService();

    SpeechEngine& engine(shell::Context& context);

private:
    OutputFactory m_make_output;
    std::once_flag m_started;
    std::unique_ptr<SpeechEngine> m_engine;
};

// Reads speech_speak's arguments: the text, and the voice, rate, pitch and volume when given.
shell::Result<SpeechRequest> read_speech_request(shell::Invocation& call);

void speech_voices(shell::Invocation& call, shell::Context& context);
void speech_speak(shell::Invocation& call, shell::Context& context);
void speech_pause(shell::Invocation& call, shell::Context& context);
void speech_resume(shell::Invocation& call, shell::Context& context);
void speech_cancel(shell::Invocation& call, shell::Context& context);

}
