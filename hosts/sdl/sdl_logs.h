// Logs of what the window showed and played, in machine time, for the tests that compare a session
// with its replay: KORVO_FRAME_LOG (each presented frame) and KORVO_SPEAKER_LOG (each speaker change,
// as korvo-headless --speaker writes them).
#pragma once
#include <cstdint>

namespace sdlhost {

void OpenLogs();
void CloseLogs();
bool FrameLogOn();
// "MS HASH": the machine time the frame stands for and an FNV-1a hash of pc::RenderScreen's bytes.
void LogFrame(uint64_t stampUs);
void LogSpeaker(uint64_t timeUs, uint16_t divisor);

}  // namespace sdlhost
