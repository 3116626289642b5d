// The SDL host's sound: the PC speaker's changes, synthesised in the audio callback.
#pragma once
#include <cstdint>
#include <string>

namespace sdlhost {

// Opens the default audio device and starts it. False, with the reason, when there is none; the
// speaker changes are then dropped and the game plays silently.
bool OpenAudio(std::string* why);
void CloseAudio();
// The speaker changed at the wall time timeUs (sdl_clock.h; divisor 0: silent). Called from the
// program's thread.
void AudioSpeakerChanged(uint64_t timeUs, uint16_t divisor);

}  // namespace sdlhost
