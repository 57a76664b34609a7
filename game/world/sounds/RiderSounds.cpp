/*
 * Loads the rider's impact sounds once into a shared master table, pain sounds first and crash
 * cries after, and gives each rider duplicates of them tied to its particle body. LoadImpactSounds
 * must run before CreateRiderImpactVoices, because duplicates come only from masters already
 * loaded, and a missing master leaves that rider voice null. Each rider remembers its last crash
 * and pain pick, so a pain cry can wait for the last one to end.
 */
#include "game/world/sounds/RiderSounds.h"

#include <string>

#include "game/core/loadstop/LoadStop.h"
#include "game/world/physics/ParticleBody.h"
#include "game/world/sounds/SoundLoad.h"
#include "platform/sys/CrtRand.h"

namespace kes {

namespace {

// The pain sounds, then the crash cries.
SoundVoice* g_masters[kPainSounds + kCrashCries] = {};

// Particle 2 stands for the head; a body with fewer than three particles plays at the origin.
Vec3 Head(const RiderImpactVoices& r) {
    return r.body && r.body->particles && r.body->particleCount > 2 ? r.body->particles[2].position : Vec3{0, 0, 0};
}

// True while any particle's contact timer is nonzero.
bool Touching(const ParticleBody* body) {
    if (!body || !body->particles) return false;
    for (uint32_t i = 0; i < body->particleCount; ++i)
        if (body->particles[i].contactTimer != 0) return true;
    return false;
}

}  // namespace

// Frees first so a reload replaces the masters; a load stop leaves the rest of the table null but
// still returns 0, and -1 comes only without audio.
int32_t LoadImpactSounds() {
    FreeImpactSounds();
    AudioSystem* audio = PlayingAudio();
    if (!audio) return -1;
    for (uint32_t i = 0; i < kPainSounds && !LoadStopRequested(); ++i)
        g_masters[i] = LoadGameSound(audio, ("IKImpact\\pain" + std::to_string(i + 1) + ".wav").c_str());
    for (uint32_t i = 0; i < kCrashCries && !LoadStopRequested(); ++i)
        g_masters[kPainSounds + i] = LoadGameSound(audio, ("IKOffBike\\crashing" + std::to_string(i + 1) + ".wav").c_str());
    return 0;
}

void FreeImpactSounds() {
    for (SoundVoice*& v : g_masters) DropVoice(v);
}

SoundVoice* const* GetImpactSoundTable() { return g_masters; }

void CreateRiderImpactVoices(RiderImpactVoices& r, const ParticleBody* body) {
    FreeRiderImpactVoices(r);
    r.body = body;
    // Without audio the voices stay null, but the body is still kept for Head.
    if (!PlayingAudio()) return;
    for (uint32_t i = 0; i < kPainSounds; ++i) r.pain[i] = g_masters[i] ? g_masters[i]->Duplicate(0) : nullptr;
    for (uint32_t i = 0; i < kCrashCries; ++i)
        r.crash[i] = g_masters[kPainSounds + i] ? g_masters[kPainSounds + i]->Duplicate(0) : nullptr;
}

void FreeRiderImpactVoices(RiderImpactVoices& r) {
    for (SoundVoice*& v : r.pain) DropVoice(v);
    for (SoundVoice*& v : r.crash) DropVoice(v);
    r.lastCrash = r.lastPain = -1;
}

// Unlike the pain cry, this never waits for the previous cry to finish.
void PlayRiderCrashSound(RiderImpactVoices& r) {
    const int32_t pick = plat::CrtRand() % static_cast<int32_t>(kCrashCries);
    PlayFromStart(r.crash[pick], Head(r));
    r.lastCrash = pick;
}

void PlayRiderPainSound(RiderImpactVoices& r) {
    const int32_t pick = plat::CrtRand() % static_cast<int32_t>(kPainSounds);
    // After a cry, later calls do nothing until it has ended and no particle touches; the call
    // that finds both only clears lastPain, so the next call plays.
    if (r.lastPain >= 0) {
        SoundVoice* last = r.pain[r.lastPain];
        if (last && last->IsPlaying(0)) return;
        // A body still in contact would cry again at every bump: wait until it is clear.
        if (Touching(r.body)) return;
        r.lastPain = -1;
        return;
    }
    // A new pain cry cuts off the crash cry last started.
    if (r.lastCrash >= 0 && r.crash[r.lastCrash]) r.crash[r.lastCrash]->Stop();
    PlayFromStart(r.pain[pick], Head(r));
    r.lastPain = pick;
}

void StopRiderSounds(RiderImpactVoices& r) {
    if (r.lastCrash >= 0 && r.crash[r.lastCrash]) r.crash[r.lastCrash]->Stop();
    if (r.lastPain >= 0 && r.pain[r.lastPain]) r.pain[r.lastPain]->Stop();
}

}  // namespace kes
