// Console output: the BIOS text writes of the closing screen, DOS writes of run-time messages, and the
// same character output drawn into the graphics screen in mode 13h.
#include <cstring>

#include "platform/host.h"
#include "platform/machine.h"
#include "platform/machine_state.h"

namespace {

using pc::machine;

constexpr int kGraphicsColumns = 40;  // 8x8 cells across 320 pixels
constexpr int kRows = pc::kTextRows;
constexpr uint8_t kDosColour = 7;

bool Graphics() { return machine.videoMode == 0x13; }
int Columns() { return Graphics() ? kGraphicsColumns : pc::kTextColumns; }

void DrawCell(int row, int col, uint8_t code, uint8_t colour) {
  for (int y = 0; y < 8; y++) {
    uint8_t bits = RomGlyphRow(code & 0x7F, static_cast<uint8_t>(y));
    uint8_t* pixel = &FrameBuffer[(row * 8 + y) * kScreenWidth + col * 8];
    for (int x = 0; x < 8; x++) pixel[x] = (bits & (0x80 >> x)) ? colour : 0;
  }
}

void ScrollUp(uint8_t blankAttr) {
  if (Graphics()) {
    std::memmove(FrameBuffer, FrameBuffer + 8 * kScreenWidth, (kRows - 1) * 8 * kScreenWidth);
    std::memset(FrameBuffer + (kRows - 1) * 8 * kScreenWidth, 0, 8 * kScreenWidth);
    return;
  }
  std::memmove(machine.text[0], machine.text[1], sizeof machine.text - sizeof machine.text[0]);
  for (auto& cell : machine.text[kRows - 1]) cell = {' ', blankAttr};
  machine.videoChanges++;
}

void LineFeed(uint8_t blankAttr) {
  if (++machine.cursorRow == kRows) {
    machine.cursorRow = kRows - 1;
    ScrollUp(blankAttr);
  }
}

// One character at the cursor. keepAttr: DOS's teletype output writes the character only, so the
// cells keep their colours; the BIOS writes of the console give each character the attribute.
void PutChar(uint8_t c, uint8_t attr, bool keepAttr, uint8_t graphicsColour) {
  pc::Machine& m = machine;
  switch (c) {
    case '\r':
      m.cursorCol = 0;
      return;
    case '\n':
      LineFeed(keepAttr ? 0x07 : attr);
      return;
    case 7:
      return;  // the bell: not on this console
    case 8:
      if (m.cursorCol > 0) m.cursorCol--;
      return;
    default:
      break;
  }
  if (Graphics()) {
    DrawCell(m.cursorRow, m.cursorCol, c, graphicsColour);
  } else {
    pc::TextCell& cell = m.text[m.cursorRow][m.cursorCol];
    cell.character = c;
    if (!keepAttr) cell.attribute = attr;
    m.videoChanges++;
  }
  if (++m.cursorCol == Columns()) {
    m.cursorCol = 0;
    LineFeed(keepAttr ? 0x07 : attr);
  }
}

void BlankCells(int row, int fromCol) {
  for (int col = fromCol; col < pc::kTextColumns; col++) machine.text[row][col] = {' ', machine.textAttr};
  machine.videoChanges++;
}

// Ctrl-Break noted: the write that sees it empties the keyboard buffer, echoes ^C and ends the program.
void ActOnBreak() {
  if (!machine.breakSeen) return;
  machine.bufferHead = machine.bufferTail = 0;
  pc::DosWrite("^C\r\n");
  Terminate(255);
}

}  // namespace

namespace pc {

void DosWrite(const char* text) {
  // DOS looks for a Ctrl-C waiting in the keyboard buffer whenever it writes to the console.
  if (machine.bufferHead != machine.bufferTail && (machine.buffer[machine.bufferHead] & 0xFF) == 3)
    Terminate(255);
  HostErrorText(text);
  for (const char* c = text; *c; c++) PutChar(static_cast<uint8_t>(*c), 0x07, true, kDosColour);
}

}  // namespace pc

void ConsoleSetAttr(uint8_t attr) { machine.textAttr = attr; }

void ConsoleClear() {
  if (Graphics())
    std::memset(FrameBuffer, machine.textAttr >> 4, sizeof FrameBuffer);
  else
    for (int row = 0; row < kRows; row++) BlankCells(row, 0);
  machine.cursorRow = machine.cursorCol = 0;
}

void ConsoleClearToEol() {
  if (!Graphics()) BlankCells(machine.cursorRow, machine.cursorCol);
}

void ConsoleGoto(int16_t col, int16_t row) {
  if (col < 1 || col > Columns() || row < 1 || row > kRows) return;
  machine.cursorCol = col - 1;
  machine.cursorRow = row - 1;
}

// This console has only the BIOS path (no direct writes to text memory), so writes already show in
// every video mode, as they must after this call.
void ConsoleUseBios() {}

void ConsoleWrite(const ShortString& text) {
  machine.lastPollEmpty = false;
  if (machine.ioError == 0) {
    for (int i = 0; i < text.length; i++)
      PutChar(static_cast<uint8_t>(text.chars[i]), machine.textAttr, false, machine.textAttr);
  }
  ActOnBreak();
}

void ConsoleWriteLine() { ConsoleWrite(ShortString("\r\n")); }
