#pragma once
// The program's own two volume controls: one over the music stream and one over every effect voice.
// They stand where a desktop mixer's lines would be; the desktop's mixer is never touched.
namespace plat {

// The mix's headroom: where a sound at full volume sits below full scale. Every effect voice at most
// at kVoiceLevel: the eight engines of a grid revving together at the gate, each at its own pitch,
// are the loudest a race gets, and they add up by their power to 9 dB above one engine, with peaks
// well above that; at full scale each, they clipped the mix every second of the start. The music and
// a movie's sound, streams heard alone or under the voices, at kStreamLevel.
constexpr float kVoiceLevel = 0.25f;  // -12 dB
constexpr float kStreamLevel = 0.5f;  // -6 dB

// Linear gains, 0.0 (silent) .. 1.0 (full); values outside are clamped. Any thread may read them.
void SetMusicGain(float gain);
float MusicGain();
void SetEffectsGain(float gain);
float EffectsGain();

}  // namespace plat
