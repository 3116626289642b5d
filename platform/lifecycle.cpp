// The program's start and end on the machine: StartPlatform, Terminate, CheckIo, and the machine reset.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/machine.h"
#include "platform/machine_state.h"

namespace pc {

Machine machine;

// Power-on: a text screen with the cursor at the top left, nothing pressed, the speaker silent. All of
// the machine's state is in machine and FrameBuffer; only the host's descriptors of files still being
// created reach outside, so those are let go first.
void ResetMachine(uint32_t startHundredths) {
  AbandonOpenFiles();
  std::memset(&machine, 0, sizeof machine);
  std::memset(FrameBuffer, 0, sizeof FrameBuffer);
  machine.startHundredths = startHundredths;
  SetVideoMode(0x03);
}

}  // namespace pc

void StartPlatform() {
  ResetProgramGlobals();
  pc::machine.ioError = 0;
  pc::machine.breakSeen = false;
  pc::machine.textAttr = pc::machine.text[pc::machine.cursorRow][pc::machine.cursorCol].attribute;
}

void Terminate(uint8_t code) {
  pc::AbandonOpenFiles();
  throw pc::ProgramExit{code};
}

void CheckIo(const char* fileName, unsigned line) {
  const uint16_t code = pc::machine.ioError;
  if (code == 0) return;
  // The address names the check that failed: a segment from the source file's name, the line as offset.
  std::string_view file = fileName;
  if (size_t slash = file.find_last_of('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  uint16_t segment = 0x811C;
  for (char c : file) segment = static_cast<uint16_t>((segment ^ static_cast<uint8_t>(c)) * 0x0193);
  char message[48];
  std::snprintf(message, sizeof message, "Runtime error %03u at %04X:%04X.\r\n", code, segment,
                line & 0xFFFF);
  pc::DosWrite(message);
  Terminate(static_cast<uint8_t>(code & 0xFF));
}
