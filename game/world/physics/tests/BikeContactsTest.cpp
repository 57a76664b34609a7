/*
 * Tests OnBikeContact, the bike's contact handler, for touches of surfaces and touches of other
 * objects' spheres, on a bike over flat ground at height 0. The fixture points the bike's events
 * at a recorder, so landings, effect sounds and crash sounds can be counted. Contacts are built by
 * hand: Hit builds surface touches with a chosen approach speed, and ContactInfo records build
 * object touches with both objects' current and previous positions. Object touches are also
 * checked against FullObjectTouch, a plain restatement of the push and sound, over thousands of
 * seeded random placements, with forces compared bit for bit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "game/world/physics/BikeContacts.h"
#include "game/world/physics/tests/BikeTestSupport.h"

namespace kes {
namespace {

// Keeps each effect sound as its effect id and volume, on top of what RecordingEvents counts. The
// tests reset it by assigning a fresh object before each case.
class SoundEvents : public RecordingEvents {
public:
    void OnEffectSound(int32_t effect, int volume, const Vec3&) override { effects.push_back({effect, volume}); }
    std::vector<std::pair<int32_t, int>> effects;
};

class BikeContactsTest : public ::testing::Test {
protected:
    // The constructor body runs after every member is built, so events is ready when its address
    // is handed to the bike. ground must stay declared before bike, which takes its address while
    // it is built.
    BikeContactsTest() : ground(0.0f), bike(&ground) { bike.bike->env.events = &events; }
    // A touch of sphere i against a surface facing +y at the particle, with the particle moving at
    // speed v into it.
    SurfaceContact Hit(uint32_t i, float v, int32_t soundA = 3, float limit = FLT_MAX) {
        // Spheres past the four particles have no particle of their own, so their approach speed
        // is written on particle 0. The sphere 4 test relies on this when it reads particle 0's
        // velocity.
        Particle& p = b().body.particles[i < 4 ? i : 0];
        p.velocity = {0, -v, 0};
        SurfaceContact c;
        c.sphereIndex = i;
        c.sphere = &spheres[i];
        c.point = p.position;
        c.normal = {0, 1, 0};
        // FLT_MAX keeps the approach limit out of reach. A finite limit lets a faster approach
        // pass through, as the approach-limit test shows.
        c.approachLimit = limit;
        // soundA comes back as the effect id of a landing (3 unless given), and soundB becomes the
        // bike's skid sound index, 7 in the landing test.
        c.soundA = soundA;
        c.soundB = 7;
        return c;
    }
    BikeBody& b() { return *bike.bike; }
    FlatGround ground;
    TestBike bike;
    SoundEvents events;
    // Value-initialised to zeros. Tests that depend on sphere centres or radii call
    // PlaceBikeSpheres first.
    ObjectSphere spheres[kBikeSphereCount]{};
};

// Both calls are acknowledged with 1, yet particle 0 keeps its position and the -50 that Hit wrote
// on it, and the bike keeps riding.
TEST_F(BikeContactsTest, SphereFourAndUnknownEventsChangeNothing) {
    PlaceBikeSpheres(b(), spheres);
    const Vec3 before = b().body.particles[0].position;
    SurfaceContact c = Hit(4, 50);
    EXPECT_EQ(OnBikeContact(b(), b().centre, kContactTouch, &c), 1);
    EXPECT_EQ(OnBikeContact(b(), b().centre, 9, &c), 1);
    EXPECT_EQ(b().body.particles[0].position.x, before.x);
    EXPECT_EQ(b().body.particles[0].velocity.y, -50.0f);
    EXPECT_EQ(b().riding, 1);
}

TEST_F(BikeContactsTest, TopParticlesEndRidingOnHardHitsOrWhenLyingOver) {
    struct Case {
        float upZ, impact;
        uint8_t riding;
    } cases[] = {{0.1f, 1.0f, 0}, {0.5f, 41.0f, 0}, {0.5f, 39.0f, 1}};
    for (const Case& k : cases) {
        // Set back to 1 each case, since an earlier case may have ended riding.
        b().riding = 1;
        b().up = {0, 0, k.upZ};
        SurfaceContact c = Hit(2, k.impact);
        OnBikeContact(b(), b().centre, kContactFace, &c);
        EXPECT_EQ(b().riding, k.riding) << k.upZ << " " << k.impact;
        // Placed on the surface, sliding along it.
        EXPECT_NEAR(b().body.particles[2].velocity.y, 0.0f, 1e-4f);
    }
}

TEST_F(BikeContactsTest, WheelsLandAndPlayTheEffectByImpact) {
    struct Case {
        float impact;
        int big, small;
        bool effect;
        int volume;
    } cases[] = {{5, 0, 0, false, 0}, {30, 0, 1, true, -1715}, {35, 0, 1, true, -1500}, {50, 1, 0, true, -858},
                 {70, 1, 0, true, 0}, {90, 1, 0, true, 0}};
    for (const Case& k : cases) {
        events = SoundEvents();
        // Cleared before each case and expected at 20 afterwards, so every landing restarts the
        // timer.
        b().body.particles[0].contactTimer = 0;
        b().riding = 1;
        SurfaceContact c = Hit(0, k.impact);
        OnBikeContact(b(), b().centre, kContactFace, &c);
        EXPECT_EQ(events.bigLandings, k.big) << k.impact;
        EXPECT_EQ(events.smallLandings, k.small) << k.impact;
        ASSERT_EQ(events.effects.size(), k.effect ? 1u : 0u) << k.impact;
        if (k.effect) {
            EXPECT_EQ(events.effects[0], std::make_pair(3, k.volume)) << k.impact;
        }
        EXPECT_EQ(b().surface.code, kContactSurfaceCode);
        EXPECT_EQ(b().body.particles[0].contactTimer, 20);
        EXPECT_EQ(b().skidSoundIndex, 7);
    }
}

TEST_F(BikeContactsTest, ApproachLimitLetsTheBikeThroughAtHalfSpeed) {
    // The mean velocity matches the particle's approach of 60, which is above the limit of 50.
    b().meanVelocity = {0, -60, 0};
    SurfaceContact c = Hit(1, 60, -1, 50.0f);
    const Vec3 before = b().body.particles[1].position;
    OnBikeContact(b(), b().centre, kContactTouch, &c);
    // Passing through spends the limit, halves the approach from -60 to -30 and leaves the
    // particle where it was.
    EXPECT_EQ(c.approachLimit, 0.0f);
    EXPECT_EQ(b().body.particles[1].velocity.y, -30.0f);
    EXPECT_EQ(b().body.particles[1].position.y, before.y);
    // Below the limit the surface holds.
    b().meanVelocity = {0, -40, 0};
    c = Hit(1, 40, -1, 50.0f);
    OnBikeContact(b(), b().centre, kContactTouch, &c);
    // At 40, under the limit of 50, the limit is kept and the approach speed is taken away as in
    // an ordinary hit.
    EXPECT_EQ(c.approachLimit, 50.0f);
    EXPECT_NEAR(b().body.particles[1].velocity.y, 0.0f, 1e-4f);
}

TEST_F(BikeContactsTest, DiagonalSpheresPushTheWholeBody) {
    PlaceBikeSpheres(b(), spheres);
    const Vec3 centre = b().centre;
    const Vec3 sphere = {centre.x + spheres[5].centre.x, centre.y + spheres[5].centre.y, centre.z + spheres[5].centre.z};
    // Hit leaves particle 0 at rest. The surface point is then moved under sphere 5's centre.
    SurfaceContact c = Hit(5, 0);
    c.point = {sphere.x, sphere.y - 1.0f, sphere.z};  // the surface 1.0 behind the sphere's centre
    Vec3 before[4];
    for (int i = 0; i < 4; ++i) before[i] = b().body.particles[i].position;
    OnBikeContact(b(), centre, kContactTouch, &c);
    EXPECT_EQ(c.approachLimit, 0.0f);
    // One diagonal sphere moves all four particles by the same 0.6 along the normal, and it clears
    // the approach limit.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(b().body.particles[i].position.y - before[i].y, 0.6f, 1e-4f);
}

TEST_F(BikeContactsTest, SpheresOfTwoObjectsPushApartAndSoundByOverlap) {
    PlaceBikeSpheres(b(), spheres);
    struct Case {
        float overlap;
        int crashes, volume;
    } cases[] = {{0.05f, 0, 1}, {0.55f, 1, -2750}};
    for (const Case& k : cases) {
        events = SoundEvents();
        SectorObject other{};
        ObjectSphere theirs{};
        theirs.radius = 1.0f;
        const Vec3 own = {b().centre.x + spheres[0].centre.x, b().centre.y + spheres[0].centre.y,
                          b().centre.z + spheres[0].centre.z};
        other.position = {own.x + spheres[0].radius + 1.0f - k.overlap, own.y, own.z};
        // Equal positions now and before keep the other object's movement out of the push's
        // damping.
        other.previousPosition = other.position;
        ContactInfo info{};
        info.ownIndex = 0;
        info.ownSphere = &spheres[0];
        info.other = &other;
        info.otherSphere = &theirs;
        b().body.particles[0].force = {0, 0, 0};
        OnBikeContact(b(), b().centre, kContactObject, &info);
        // The own sphere lies on the -x side of the other, so the push comes out negative in x.
        EXPECT_LT(b().body.particles[0].force.x, 0.0f) << k.overlap;  // pushed away from the other
        EXPECT_EQ(events.crashes, k.crashes) << k.overlap;
        EXPECT_NEAR(events.lastCrashVolume, k.volume, 1) << k.overlap;
    }
}

// The push's damping follows the overlap's change since both spheres' last centres, each the object's
// previous position plus the sphere's previous centre: two spheres overlapping by 0.5 that came 0.2
// closer, whichever of them moved, are pushed apart by 3 x (250 + 2).
TEST_F(BikeContactsTest, ThePushIsDampedByTheOverlapsChangeSinceBothSpheresLastCentres) {
    PlaceBikeSpheres(b(), spheres);
    struct Case {
        const char* what;
        float ownObjectBack, ownSphereBack, otherObjectBack, otherSphereBack;  // how much farther apart, along x
        float force;
    } cases[] = {
        {"nobody moved", 0, 0, 0, 0, -750.0f},
        {"own object moved", 0.2f, 0, 0, 0, -756.0f},
        {"own sphere moved on its object", 0, 0.2f, 0, 0, -756.0f},
        {"the other object moved", 0, 0, 0.2f, 0, -756.0f},
        {"the other sphere moved on its object", 0, 0, 0, 0.2f, -756.0f},
        {"both moved", 0.1f, 0, 0.1f, 0, -756.0f},
    };
    for (const Case& k : cases) {
        // A copy of sphere 0, so the fixture's spheres keep their values between cases. Its unused
        // words hold the sphere's previous centre.
        ObjectSphere own = spheres[0];
        own.unused[0] = own.centre.x - k.ownSphereBack;
        own.unused[1] = own.centre.y;
        own.unused[2] = own.centre.z;
        const Vec3 ownPrevious = {b().centre.x - k.ownObjectBack, b().centre.y, b().centre.z};
        const Vec3 at = {b().centre.x + own.centre.x, b().centre.y + own.centre.y, b().centre.z + own.centre.z};
        SectorObject other{};
        ObjectSphere theirs{};
        theirs.radius = 1.0f;
        // The other sphere is centred on its object, so this word alone is the x offset of its
        // previous centre.
        theirs.unused[0] = k.otherSphereBack;
        // The centres stand own.radius + 0.5 apart against a reach of own.radius + 1, so every
        // case overlaps by 0.5 now. The previous positions add 0.2 of separation, or 0.1 twice.
        other.position = {at.x + own.radius + 1.0f - 0.5f, at.y, at.z};
        other.previousPosition = {other.position.x + k.otherObjectBack, other.position.y, other.position.z};
        ContactInfo info{};
        info.ownIndex = 0;
        info.ownSphere = &own;
        info.other = &other;
        info.otherSphere = &theirs;
        b().body.particles[0].force = {0, 0, 0};
        // ownPrevious is the bike's position before the last move, from which the own sphere's
        // earlier centre is measured.
        OnBikeContact(b(), b().centre, kContactObject, &info, nullptr, &ownPrevious);
        EXPECT_NEAR(b().body.particles[0].force.x, k.force, 0.05f) << k.what;
        EXPECT_NEAR(b().body.particles[0].force.y, 0.0f, 1e-3f) << k.what;
    }
}

// The racer's large sphere (4, radius 8) reaches well past the bike: racers standing side by side at
// the start overlap with it by metres. Neither it nor an index past the last sphere pushes the bike
// or plays the crash sound, however deep the overlap, nor against a crashed rider.
TEST_F(BikeContactsTest, LargeSphereTouchingAnotherObjectNeitherPushesNorSounds) {
    PlaceBikeSpheres(b(), spheres);
    // A copy of sphere 0 reshaped to radius 8 at the bike's centre. The cases vary only the index,
    // the depth and the other object's tag.
    ObjectSphere large = spheres[0];
    large.centre = {0, 0, 0};
    large.radius = 8.0f;
    struct Case {
        uint32_t index;
        float overlap;
        uint32_t tag;
    } cases[] = {{4, 0.55f, 0}, {4, 6.0f, 0}, {4, 6.0f, kCrashedRiderTag}, {9, 6.0f, 0}};
    for (const Case& k : cases) {
        events = SoundEvents();
        SectorObject other{};
        other.tag = k.tag;
        ObjectSphere theirs{};
        theirs.radius = 1.0f;
        other.position = {b().centre.x + large.radius + theirs.radius - k.overlap, b().centre.y, b().centre.z};
        // The other object moved, so a damping term would not be zero either. Still no force may
        // appear.
        other.previousPosition = {other.position.x + 0.5f, other.position.y, other.position.z};
        ContactInfo info{};
        info.ownIndex = k.index;
        info.ownSphere = &large;
        info.other = &other;
        info.otherSphere = &theirs;
        for (int p = 0; p < 4; ++p) b().body.particles[p].force = {0, 0, 0};
        // The contact is acknowledged with 1 even though it does nothing.
        EXPECT_EQ(OnBikeContact(b(), b().centre, kContactObject, &info), 1);
        for (int p = 0; p < 4; ++p) {
            const Vec3 f = b().body.particles[p].force;
            EXPECT_TRUE(f.x == 0.0f && f.y == 0.0f && f.z == 0.0f) << "sphere " << k.index << " particle " << p;
        }
        EXPECT_EQ(events.crashes, 0) << "sphere " << k.index << " overlap " << k.overlap;
    }
}

// A crashed rider pushes at a fifth of the force; while its contacts are off (the pause after its
// crash) not at all, on the diagonal spheres only when it is the bike's own rider.
TEST_F(BikeContactsTest, CrashedRiderPushesAFifthAndNothingWhileItsContactsAreOff) {
    PlaceBikeSpheres(b(), spheres);
    // A sphere 0 push without the crashed tag stays whole even with contacts off. A crashed rider
    // on sphere 0 or 3 gives 0.2 with contacts on and 0 with them off. On spheres 5 and 8,
    // contacts off gives 0 only for the own rider, else 0.2.
    struct Case {
        uint32_t sphere;
        bool crashedRider, contactsOff, ownRider;
        float scale;
    } cases[] = {
        {0, false, true, true, 1.0f},  {0, true, false, false, 0.2f}, {0, true, true, false, 0.0f},
        {3, true, true, true, 0.0f},   {5, true, false, true, 0.2f},  {5, true, true, false, 0.2f},
        {5, true, true, true, 0.0f},   {8, true, true, false, 0.2f},  {8, true, true, true, 0.0f},
    };
    // The centres stand radius + 0.7 apart against a reach of radius + 1, an overlap of 0.3.
    // Summing x over all four particles compares a diagonal sphere's split push as one.
    const auto push = [&](uint32_t i, uint32_t tag, const TouchedRider* rider) {
        SectorObject other{};
        other.tag = tag;
        ObjectSphere theirs{};
        theirs.radius = 1.0f;
        const Vec3 own = {b().centre.x + spheres[i].centre.x, b().centre.y + spheres[i].centre.y,
                          b().centre.z + spheres[i].centre.z};
        other.position = {own.x + spheres[i].radius + 0.7f, own.y, own.z};
        other.previousPosition = other.position;
        ContactInfo info{};
        info.ownIndex = i;
        info.ownSphere = &spheres[i];
        info.other = &other;
        info.otherSphere = &theirs;
        for (int k = 0; k < 4; ++k) b().body.particles[k].force = {0, 0, 0};
        OnBikeContact(b(), b().centre, kContactObject, &info, rider);
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) sum += b().body.particles[k].force.x;
        return sum;
    };
    for (const Case& c : cases) {
        // The reference is an ordinary object with no rider information. Each case must give
        // exactly that push times its scale.
        const float full = push(c.sphere, 0, nullptr);
        ASSERT_LT(full, 0.0f) << "sphere " << c.sphere;
        const TouchedRider rider{c.contactsOff, c.ownRider};
        const float got = push(c.sphere, c.crashedRider ? kCrashedRiderTag : 0, &rider);
        EXPECT_FLOAT_EQ(got, full * c.scale) << "sphere " << c.sphere << " off " << c.contactsOff << " own " << c.ownRider;
    }
}

// The full working of a touch of another object's sphere, force and sound, for every own sphere: the
// contact routine must give the same forces bit for bit and the same sounds. Only the spheres on the
// particles and on the diagonals push or sound.
struct ObjectTouch {
    Vec3 force[4];
    int crashes, volume;
};

// Adds the push onto whatever forces the particles already hold and reads them back, so callers
// must restore those forces before running the handler on the same bike. events collects the
// reference crash sound.
ObjectTouch FullObjectTouch(BikeBody& bike, const Vec3& objectPosition, const Vec3& objectPrevious, const ContactInfo& c,
                            RecordingEvents& events) {
    const auto add = [](Vec3 a, Vec3 b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; };
    const auto sub = [](Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; };
    const auto mul = [](Vec3 a, float s) { return Vec3{a.x * s, a.y * s, a.z * s}; };
    const auto dot = [](Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    const Vec3 own = add(objectPosition, c.ownSphere->centre);
    const Vec3 other = add(c.other->position, c.otherSphere->centre);
    const auto before = [](const ObjectSphere& s) { return Vec3{s.unused[0], s.unused[1], s.unused[2]}; };
    // An ObjectSphere's unused words serve here as its centre before the last move, relative to
    // its object's previous position.
    const Vec3 ownBefore = add(objectPrevious, before(*c.ownSphere));
    const Vec3 otherBefore = add(c.other->previousPosition, before(*c.otherSphere));
    const float reach = c.ownSphere->radius + c.otherSphere->radius;
    const Vec3 d = sub(own, other);
    const float dist = std::sqrt(dot(d, d));
    const Vec3 db = sub(ownBefore, otherBefore);
    // o is negative while the spheres overlap, so 0.3 of overlap gives o = -0.3. o2 is the same
    // measure from the previous centres, so o - o2 is how much deeper the overlap got.
    const float o = dist - reach;
    const float o2 = std::sqrt(dot(db, db)) - reach;
    // Coincident centres leave u as the zero vector, which gives no push rather than a division by
    // zero.
    const Vec3 u = dist != 0.0f ? mul(d, 1.0f / dist) : d;
    // A spring of 500 on the overlap and damping of 10 on its change, times -3, push from the
    // other sphere toward the own one. An unchanged overlap of 0.3 gives (-150 + 0) x -3 = 450
    // along u.
    Vec3 force = mul(u, (o * 500.0f + (o - o2) * 10.0f) * -3.0f);
    if (c.other->tag == kCrashedRiderTag) force = mul(force, 0.2f);
    const uint32_t i = c.ownIndex;
    // Diagonal spheres 5 to 8 share their push between two particles. Sphere 5 gives 2/3 to
    // particle 0 and 1/3 to 3, and 6 the reverse. Sphere 7 gives 2/3 to 1 and 1/3 to 2, and 8 the
    // reverse.
    const struct {
        uint32_t a, b;
        float fa;
    } splits[4] = {{0, 3, 2.0f / 3.0f}, {0, 3, 1.0f / 3.0f}, {1, 2, 2.0f / 3.0f}, {1, 2, 1.0f / 3.0f}};
    if (i < 4) {
        bike.body.AddForce(i, force.x, force.y, force.z);
    } else if (i >= 5 && i <= 8) {
        bike.body.AddForce(splits[i - 5].a, force.x * splits[i - 5].fa, force.y * splits[i - 5].fa, force.z * splits[i - 5].fa);
        // The second share is worked out as 1 - fa in float, not taken as a literal third. The
        // bit-for-bit check holds the handler to this exact rounding.
        const float fb = 1.0f - splits[i - 5].fa;
        bike.body.AddForce(splits[i - 5].b, force.x * fb, force.y * fb, force.z * fb);
    }
    // Only indices 0-3 and 5-8 sound, and only beyond 0.05 of overlap. The volume runs from about
    // -5500 near that edge up to 0 at 1.05 or deeper, and the int cast truncates it toward zero.
    if (o < -0.05f && (i < 4 || (i >= 5 && i <= 8)))
        events.OnCrashSound(static_cast<int>((std::max(o, -1.05f) + 1.05f) * -5500.0f));
    ObjectTouch t{};
    for (int k = 0; k < 4; ++k) t.force[k] = bike.body.particles[k].force;
    t.crashes = events.crashes;
    t.volume = events.lastCrashVolume;
    return t;
}

TEST_F(BikeContactsTest, ObjectTouchesOfEverySphereGiveTheFullWorkingsForcesAndSounds) {
    PlaceBikeSpheres(b(), spheres);
    // A fixed seed and a linear congruential step make the 5000 cases the same on every run. next
    // keeps the top 24 bits, which a float holds exactly, giving values in [0, 1).
    uint32_t state = 555;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (int n = 0; n < 5000; ++n) {
        SectorObject other{};
        // Every fifth case is against a crashed rider. n % 10 walks the own index through 0-9;
        // index 9 borrows sphere 0's shape, and indices 4 and 9 get radius 8.
        other.tag = n % 5 == 0 ? kCrashedRiderTag : 0;
        ObjectSphere theirs{};
        theirs.radius = 0.5f + 2.0f * next();
        theirs.centre = {next() - 0.5f, next() - 0.5f, next() - 0.5f};
        const uint32_t i = n % 10;
        ObjectSphere own = spheres[i < 9 ? i : 0];
        if (i == 4 || i == 9) own.radius = 8.0f;
        // Where each sphere stood before the last move: the object's previous position and the
        // sphere's previous centre (its unused words), each a little off or unchanged.
        const Vec3 ownPrevious = n % 3 == 0 ? b().centre : Vec3{b().centre.x + next() - 0.5f, b().centre.y, b().centre.z + next() - 0.5f};
        own.unused[0] = own.centre.x + (n % 4 == 0 ? 0.0f : 0.2f * (next() - 0.5f));
        own.unused[1] = own.centre.y;
        own.unused[2] = own.centre.z + (n % 4 == 0 ? 0.0f : 0.2f * (next() - 0.5f));
        theirs.unused[0] = theirs.centre.x + (n % 6 == 0 ? 0.0f : 0.2f * (next() - 0.5f));
        theirs.unused[1] = theirs.centre.y + (n % 6 == 0 ? 0.0f : 0.2f * (next() - 0.5f));
        theirs.unused[2] = theirs.centre.z;
        const Vec3 from = {b().centre.x + own.centre.x, b().centre.y + own.centre.y, b().centre.z + own.centre.z};
        // Between 0.3 and 1.3 times the reach, so some pairs overlap deeply, some barely and some
        // not at all. Subtracting theirs.centre puts their sphere, not their object, at that
        // distance.
        const float apart = (own.radius + theirs.radius) * (0.3f + next());
        other.position = {from.x + apart - theirs.centre.x, from.y + 0.3f * next() - theirs.centre.y, from.z - theirs.centre.z};
        other.previousPosition = n % 7 == 0 ? other.position : Vec3{other.position.x + next() - 0.5f, other.position.y, other.position.z};
        ContactInfo info{};
        info.ownIndex = i;
        info.ownSphere = &own;
        info.other = &other;
        info.otherSphere = &theirs;
        // Non-zero starting forces make the additions part of the bit-for-bit check. They are
        // saved, the reference adds onto them, and they are put back before the handler adds onto
        // the same values.
        for (int k = 0; k < 4; ++k) b().body.particles[k].force = {next(), next(), next()};
        const Vec3 forces[4] = {b().body.particles[0].force, b().body.particles[1].force, b().body.particles[2].force,
                                b().body.particles[3].force};
        RecordingEvents expectedEvents;
        const ObjectTouch expected = FullObjectTouch(b(), b().centre, ownPrevious, info, expectedEvents);
        for (int k = 0; k < 4; ++k) b().body.particles[k].force = forces[k];
        events = SoundEvents();
        OnBikeContact(b(), b().centre, kContactObject, &info, nullptr, &ownPrevious);
        for (int k = 0; k < 4; ++k) {
            const Vec3 f = b().body.particles[k].force;
            // memcmp compares the bits, so a one-ulp difference or a zero of the other sign fails.
            ASSERT_EQ(std::memcmp(&f, &expected.force[k], sizeof f), 0) << "case " << n << " sphere " << i << " particle " << k;
        }
        // The crash count and the last volume must match the reference's, whether or not a sound
        // played.
        ASSERT_EQ(events.crashes, expected.crashes) << "case " << n;
        ASSERT_EQ(events.lastCrashVolume, expected.volume) << "case " << n;
    }
}

}  // namespace
}  // namespace kes
