#pragma once

#include "audio_output.h"

#include <memory>
#include <string>

namespace orvel {

// The system's default sound output through ALSA's "default" device, which leads to PulseAudio or
// PipeWire through their ALSA plugins where those servers run, else to the sound card.
std::unique_ptr<AudioOutput> make_alsa_output(std::string device = "default");

}
