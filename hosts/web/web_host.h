// The browser host: the machine clock paced by the page's clock, keys from the page (or from a
// korvo-headless script on the virtual clock, for the page's tests), the picture and the speaker
// handed to the page, "Top.dat" in the browser's storage.
#pragma once
#include <cstdint>
#include <string>

namespace webhost {

// Starts a live run: the page's keys, paced by its clock.
void StartLive();
// Starts a run of a korvo-headless script on the virtual clock: machine time moves only in waits, as
// in korvo-headless, and each "shot" line hands the screen at that time to the page. False, with
// "line N: what is wrong", for a bad script.
// Only in the replay build (korvo-replay.js), which the page loads for a replay and for ?script=: the
// parser is most of the size of the program.
bool StartScript(const std::string& text, std::string* error);
// Reads a recording (or any korvo-headless script) for a replay, by korvo-headless's own parser: the
// time of day of its header (or korvo-headless's default) in *startHundredths. False, with "line N: what
// is wrong", for a recording that does not parse, is of another format or names an unknown key.
// Only in the replay build too.
bool LoadReplay(const std::string& text, uint32_t* startHundredths, std::string* error);
// Checks a recording before its replay, as korvo-headless --verify does (headless::VerifyRecording),
// on this host's virtual clock: nothing shown or sounded, no file touched, no yield to the browser
// (a check that takes longer than limitMs of the page's clock gives up: "exceeds a limit"). The report
// as korvo-headless --verify --json gives it. Only in the replay build.
std::string CheckRecording(const std::string& text, double limitMs);
// Starts a run of the recording last loaded, paced by the page's clock at speed (machine time per page
// time), as korvo --replay plays it: the player's keys wait until it runs out, then the game goes on
// live, and the session's recording starts with the replayed part.
void StartReplay(double speed);
// Changes a replay's speed from the machine's present time on; nothing once the player has taken over.
void SetSpeed(double speed);
// Ends a replay where it stands: the rest of the recording is left out and the player takes over.
void TakeOverNow();
// The keys the machine took in a live run and what its file operations gave the program, as a
// recording (a korvo-headless script with a header of the format with file results),
// ending with the exit code when the program has ended (exitCode >= 0), else at the machine's present
// time when endNow is set.
std::string Recording(uint32_t startHundredths, int exitCode, bool endNow);
// Shows the screen as it stands now, whether or not it changed.
void PresentNow();
// After the program ends: "stopped: REASON at T ms" for a script that ran out, else empty.
std::string StopReason();
// Runs the program until it ends: its exit code, or 124 when a script stopped it.
int RunGuarded();

}  // namespace webhost
