/*
 * Answers the page's speech commands by finding the shared SpeechService in the context, starting
 * its engine on first use and passing the call on. Arguments for speaking are checked in full
 * before the engine is asked for, while events travel the other way, from the engine through the
 * context to the page. When the service is missing the call has already been rejected, so a
 * command then returns without answering a second time.
 */
#include "speech.h"

#include "lib/alsa_output.h"

#include <cmath>

namespace orvel {

namespace {

constexpr char const* SPEECH_EVENT = "speech-event";

// The page's factors as the speech interface knows them: rate 0.1..10, pitch 0..2, volume 0..1.
struct Factor {
    char const* name;
    double SpeechRequest::*member;
    double low;
    double high;
    char const* expected;
};

// Each row ties an argument name to the request member it fills, its inclusive bounds and the
// wording of its refusal, so a new factor needs a row here and no new check.
constexpr Factor FACTORS[] = {
    {"rate", &SpeechRequest::rate, 0.1, 10.0, "a number from 0.1 to 10"},
    {"pitch", &SpeechRequest::pitch, 0.0, 2.0, "a number from 0 to 2"},
    {"volume", &SpeechRequest::volume, 0.0, 1.0, "a number from 0 to 1"},
};

// A null answer means the call has been rejected here, so the caller must not answer it again.
SpeechService* service(shell::Invocation& call, shell::Context& context)
{
    auto found = context.state<SpeechService>();
    if (!found)
        call.responder->reject("speech is not available");
    return found.get();
}

}

SpeechService::SpeechService(OutputFactory make_output) : m_make_output(std::move(make_output)) {}

SpeechService::SpeechService() : SpeechService([] { return make_alsa_output(); }) {}

SpeechEngine& SpeechService::engine(shell::Context& context)
{
    // Commands arriving together on several threads still build one engine, and if building it
    // throws, the next call tries again. The callback keeps a reference to the first caller's
    // context, which therefore has to outlive the engine.
    std::call_once(m_started, [&] {
        m_engine = std::make_unique<SpeechEngine>(m_make_output(),
            [&context](SpeechEvent const& event) { context.emit(SPEECH_EVENT, event.to_json()); });
    });
    return *m_engine;
}

shell::Result<SpeechRequest> read_speech_request(shell::Invocation& call)
{
    shell::Arguments arguments(call);
    SpeechRequest request;
    request.text = SHELL_TRY(arguments.text("text"));
    // The limit counts bytes, not characters: 100000 bytes pass and 100001 are refused.
    if (request.text.size() > MAX_SPEECH_TEXT_BYTES)
        return shell::Error{shell::invalid_argument_text(call.command, "text", "at most 100000 bytes")};
    request.voice = SHELL_TRY(arguments.optional_text("voice")).value_or("");
    for (auto const& factor : FACTORS) {
        // A factor that is missing or null is skipped, which leaves the member as SpeechRequest
        // initialised it.
        auto const found = call.args.is_object() ? call.args.find(factor.name) : call.args.end();
        if (!call.args.is_object() || found == call.args.end() || found->is_null())
            continue;
        if (!found->is_number())
            return shell::Error{shell::invalid_argument_text(call.command, factor.name, factor.expected)};
        auto const value = found->get<double>();
        // NaN is neither below nor above a bound, so it needs the finite check. The bounds
        // themselves pass: a rate of 10 is taken, 10.5 is refused.
        if (!std::isfinite(value) || value < factor.low || value > factor.high)
            return shell::Error{shell::invalid_argument_text(call.command, factor.name, factor.expected)};
        request.*factor.member = value;
    }
    return request;
}

void speech_voices(shell::Invocation& call, shell::Context& context)
{
    auto* speech = service(call, context);
    if (!speech)
        return;
    auto voices = speech->engine(context).voices();
    if (!voices) {
        call.responder->reject(voices.error());
        return;
    }
    auto list = shell::Json::array();
    for (auto const& voice : voices.value())
        list.push_back(voice.to_json());
    call.responder->resolve(std::move(list));
}

void speech_speak(shell::Invocation& call, shell::Context& context)
{
    auto* speech = service(call, context);
    if (!speech)
        return;
    auto request = read_speech_request(call);
    if (!request) {
        call.responder->reject(request.error());
        return;
    }
    call.responder->resolve(speech->engine(context).speak(std::move(request).value()));
}

void speech_pause(shell::Invocation& call, shell::Context& context)
{
    if (auto* speech = service(call, context)) {
        speech->engine(context).pause();
        call.responder->resolve(nullptr);
    }
}

void speech_resume(shell::Invocation& call, shell::Context& context)
{
    if (auto* speech = service(call, context)) {
        speech->engine(context).resume();
        call.responder->resolve(nullptr);
    }
}

void speech_cancel(shell::Invocation& call, shell::Context& context)
{
    if (auto* speech = service(call, context)) {
        speech->engine(context).cancel();
        call.responder->resolve(nullptr);
    }
}

}
