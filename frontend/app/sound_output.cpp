#include "frontend/app/sound_output.h"

bool SoundOutput::Init() { return false; }

void SoundOutput::Shutdown() {}

void SoundOutput::SetLatency(u8 latency) { latency_ = latency; }

void SoundOutput::SetChannelRate(u32, u32) {}

void SoundOutput::SetChannelOn(u32, bool) {}

void SoundOutput::SetChannelPan(u32, bool, bool) {}
