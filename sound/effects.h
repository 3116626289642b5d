// The three speaker effects. Callers play them only while SoundOn.
#pragma once

void EatBeep();
void LoseBuzz();
void RecordFanfare();
