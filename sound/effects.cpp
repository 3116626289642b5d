// The speaker effects, each a fixed sequence of SpeakerOn, WaitMs and SpeakerOff that ends silent.
#include "sound/effects.h"

#include "platform/machine.h"

void EatBeep() {
  SpeakerOn(5000);
  WaitMs(30);
  SpeakerOff();
}

// Two tones in turn, 1 ms each, without silence between: a rough buzz of about 120 ms.
void LoseBuzz() {
  for (int i = 0; i < 60; i++) {
    SpeakerOn(1580);
    WaitMs(1);
    SpeakerOn(140);
    WaitMs(1);
  }
  SpeakerOff();
}

// The repeated calls at the sounding pitch do not restart the tone; they only take their time.
void RecordFanfare() {
  for (int i = 0; i < 200; i++) SpeakerOn(400);
  WaitMs(180);
  for (int i = 0; i < 500; i++) SpeakerOn(600);
  WaitMs(600);
  SpeakerOff();
}
