#pragma once

#include "shell/result.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

namespace orvel {

// One utterance's way to the listener: mono 16-bit samples in, and how far playing has got.
class AudioSink {
public:
    virtual ~AudioSink() = default;

    // Hands samples over, waiting while the device is full; gives up early when `abort` is set.
    virtual shell::Result<void> write(std::span<std::int16_t const> samples, std::atomic<bool> const& abort) = 0;
    // Samples of this utterance the listener has heard so far.
    virtual std::uint64_t played() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Throws away whatever is queued and not yet heard.
    virtual void stop() = 0;
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Fails with the reason when there is no device to play on.
    virtual shell::Result<std::unique_ptr<AudioSink>> open(int sample_rate) = 0;
};

}
