#include "alsa_output.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

namespace orvel {

namespace {

using Clock = std::chrono::steady_clock;

// How much sound the device holds ahead of the listener.
constexpr unsigned LATENCY_US = 100'000;
// Samples are never handed over further ahead of the wall clock than this: a device that takes
// them faster than it could play (ALSA's null and file plugins) is still fed at the speed of
// speech, so that word events stay with the sound.
constexpr std::chrono::milliseconds LEAD{200};
constexpr std::chrono::milliseconds WAIT_STEP{20};
// A device that takes nothing for this long has stopped.
constexpr std::chrono::milliseconds STALL_LIMIT{3000};

// ALSA writes its own complaints to stderr; its return codes say the same to the caller.
void quiet_alsa_errors(char const*, int, char const*, int, char const*, ...) {}

class AlsaSink final : public AudioSink {
public:
    AlsaSink(snd_pcm_t* pcm, int rate) : m_pcm(pcm), m_rate(rate) {}
    ~AlsaSink() override { snd_pcm_close(m_pcm); }

    shell::Result<void> write(std::span<std::int16_t const> samples, std::atomic<bool> const& abort) override
    {
        if (!m_started) {
            m_started = true;
            m_start = Clock::now();
        }
        auto const lead = static_cast<std::uint64_t>(LEAD.count()) * m_rate / 1000;
        while (!abort && m_written > clock_frames() + lead)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        auto stalled = Clock::duration::zero();
        while (!samples.empty() && !abort) {
            auto const written = snd_pcm_writei(m_pcm, samples.data(), samples.size());
            if (written == -EAGAIN) {
                if (snd_pcm_wait(m_pcm, static_cast<int>(WAIT_STEP.count())) == 0) {
                    stalled += WAIT_STEP;
                    if (stalled >= STALL_LIMIT)
                        return shell::Error{"the device stopped taking sound"};
                }
                continue;
            }
            if (written < 0) {
                // An underrun (after a pause, or a slow start) or a suspend: start the stream again.
                auto const recovered = snd_pcm_recover(m_pcm, static_cast<int>(written), 1);
                if (recovered < 0)
                    return shell::Error{snd_strerror(recovered)};
                continue;
            }
            stalled = Clock::duration::zero();
            m_written += static_cast<std::uint64_t>(written);
            samples = samples.subspan(static_cast<std::size_t>(written));
        }
        return {};
    }

    std::uint64_t played() override
    {
        snd_pcm_sframes_t delay = 0;
        auto heard = m_written;
        if (snd_pcm_delay(m_pcm, &delay) == 0 && delay > 0)
            heard -= std::min<std::uint64_t>(heard, static_cast<std::uint64_t>(delay));
        return std::min(heard, clock_frames());
    }

    void pause() override
    {
        if (m_paused_at)
            return;
        m_paused_at = Clock::now();
        // Devices that cannot pause run dry instead, and write() restarts them.
        snd_pcm_pause(m_pcm, 1);
    }

    void resume() override
    {
        if (!m_paused_at)
            return;
        m_paused_total += Clock::now() - *m_paused_at;
        m_paused_at.reset();
        snd_pcm_pause(m_pcm, 0);
    }

    void stop() override { snd_pcm_drop(m_pcm); }

private:
    std::uint64_t clock_frames() const
    {
        if (!m_started)
            return 0;
        auto const now = m_paused_at.value_or(Clock::now());
        auto const playing = std::chrono::duration_cast<std::chrono::microseconds>(now - m_start - m_paused_total);
        return static_cast<std::uint64_t>(std::max<std::int64_t>(0, playing.count())) * m_rate / 1'000'000;
    }

    snd_pcm_t* m_pcm;
    int m_rate;
    std::uint64_t m_written = 0;
    bool m_started = false;
    Clock::time_point m_start;
    Clock::duration m_paused_total = Clock::duration::zero();
    std::optional<Clock::time_point> m_paused_at;
};

class AlsaOutput final : public AudioOutput {
public:
    explicit AlsaOutput(std::string device) : m_device(std::move(device)) { snd_lib_error_set_handler(quiet_alsa_errors); }

    shell::Result<std::unique_ptr<AudioSink>> open(int sample_rate) override
    {
        snd_pcm_t* pcm = nullptr;
        // Not blocking, so that a busy or stalled device can never hold the speech thread.
        auto status = snd_pcm_open(&pcm, m_device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (status < 0)
            return shell::Error{snd_strerror(status)};
        status = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
            static_cast<unsigned>(sample_rate), 1, LATENCY_US);
        if (status < 0) {
            snd_pcm_close(pcm);
            return shell::Error{snd_strerror(status)};
        }
        return std::unique_ptr<AudioSink>(std::make_unique<AlsaSink>(pcm, sample_rate));
    }

private:
    std::string m_device;
};

}

std::unique_ptr<AudioOutput> make_alsa_output(std::string device)
{
    return std::make_unique<AlsaOutput>(std::move(device));
}

}
