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
// Called now and then with the wall time: after a few seconds of silence the device is closed, and
// the next change opens it again (that sound, and those after it until the next silence, then come a
// few milliseconds later, with their lengths unchanged).
void AudioIdle(uint64_t nowUs);
// The wall time at which AudioIdle will close the device (kNever: nothing to do), so a wait can end then.
uint64_t AudioSleepDueUs();
// The loudness, 0 (silent) to 100 (full); the synthesis goes on unchanged, only its output is scaled.
void SetAudioVolume(int percent);
// Stops the device while the machine stands still (the machine clock stops with it; the device is
// closed, as after a silence, since a paused one still wakes its thread for every buffer), and starts
// it again.
void PauseAudio(bool paused);

}  // namespace sdlhost
