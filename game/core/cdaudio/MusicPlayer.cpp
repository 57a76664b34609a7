// The music worker thread: track table, playing by table index, end-of-track continuation.
#include "game/core/cdaudio/MusicPlayer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "game/core/cdaudio/CdAudio.h"
#include "platform/audio/AudioGains.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioSource.h"
#include "platform/fs/Paths.h"
#include "platform/media/MediaDecoder.h"
#include "platform/sys/CrtRand.h"

namespace kes {
namespace {

using Clock = std::chrono::steady_clock;

// The worker decodes every track at 44100 Hz, and each queued buffer holds 4410 frames. With six
// buffers that is 0.6 s of music queued ahead, and the worker tops the queue up every 20 ms while
// a source streams.
constexpr int kStreamRate = 44100;
constexpr size_t kStreamBufferFrames = 4410;  // 0.1 s
constexpr int kStreamBuffers = 6;
constexpr auto kStreamPoll = std::chrono::milliseconds(20);

// Quit leaves the worker loop at once. Settle changes no state: it only marks that every earlier
// request has been handled and the queue fed.
enum class Request { Quit, Rescan, Stop, Play, Settle };

struct Message {
    Request request;
    int index = 0;
    int loop = 0;
};

// One track being streamed to the output, or timed by the clock when there is no output.
struct Stream {
    std::unique_ptr<plat::MediaDecoder> decoder;
    std::unique_ptr<plat::AudioSource> source;
    std::vector<uint32_t> freeBuffers;
    Clock::time_point started;
    uint32_t lengthMs = 0;
    bool decoderDone = false;

    ~Stream() {
        if (source) source->Stop();
        while (source) {
            const uint32_t b = source->UnqueueProcessed();
            if (!b) break;
            plat::FreeAudioBuffer(b);
        }
        source.reset();  // drops the remaining queued buffers' use
        for (uint32_t b : freeBuffers) plat::FreeAudioBuffer(b);
    }

    // Without a source the track is timed by the clock against its table length. With a source it
    // counts as playing until the decoder has run out and the source has drained.
    bool Playing() const {
        if (!source) return Clock::now() - started < std::chrono::milliseconds(lengthMs);
        return !decoderDone || source->IsPlaying();
    }

    // Keeps the output's queue filled; restarts the source after an underrun.
    void Feed() {
        // A clock-timed stream has nothing to feed. The gain is set again on every feed, so a
        // music volume change is heard within one poll.
        if (!source) return;
        source->SetGain(plat::MusicGain() * plat::kStreamLevel);
        while (const uint32_t b = source->UnqueueProcessed()) plat::FreeAudioBuffer(b);
        std::vector<int16_t> samples;
        // Each pass decodes up to 4410 stereo frames into one buffer. The byte size is the sample
        // count times 2. A failed decode or buffer ends decoding, and the track then ends once the
        // queued buffers have played.
        while (!decoderDone && source->QueuedCount() < kStreamBuffers) {
            if (!decoder->DecodeAudio(kStreamBufferFrames)) {
                decoderDone = true;
                break;
            }
            decoder->TakeAudio(&samples);
            const uint32_t b = plat::MakeAudioBuffer(samples.data(), samples.size() * 2, 2, 16, kStreamRate);
            if (!b) {
                decoderDone = true;
                break;
            }
            source->Queue(b);
        }
        // This restarts the source when it ran dry before more audio was queued, and starts it on
        // the first feed.
        if (!source->IsPlaying() && source->QueuedCount() > 0) source->Play(false);
    }
};

struct Player {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Message> queue;
    std::thread thread;
    // open, queue, started and the settle counters are shared with the game's thread under lock.
    // table, repeat and stream are touched only by the worker.
    bool open = false;
    std::string folder;
    int timerMs = 1000;
    std::vector<int> started;  // guarded by lock
    // Settle requests posted and handled, guarded by lock: the worker handles requests in order, so
    // the n-th is handled once `settled` reaches n.
    uint64_t settleAsked = 0;
    uint64_t settled = 0;
    std::condition_variable settledWake;

    // Worker-thread state.
    std::vector<CdTrackEntry> table;
    std::atomic<int> count{0};  // read by MusicTrackCount from the game's thread
    std::atomic<uint64_t> timerChecks{0};
    // The table index to continue from when the track ends. 0 means nothing continues.
    int repeat = 0;
    std::unique_ptr<Stream> stream;
};

Player g_player;

// An empty folder setting means the Music folder inside the game folder.
std::string MusicFolder() {
    return g_player.folder.empty() ? plat::GameFolder() + "/Music/" : g_player.folder;
}

int Scan() {
    g_player.table = ScanMusicFolder(MusicFolder());
    g_player.count = static_cast<int>(g_player.table.size());
    // The worker ignores this result. An empty table simply leaves count at 0, so CdPlay refuses
    // every index.
    return g_player.count ? 0 : kCdNoDisc;
}

void StopPlaying() { g_player.stream.reset(); }

// Plays table index i (1-based); the track's length in milliseconds, or 0.
uint32_t CdPlay(int i, int loop) {
    Player& p = g_player;
    // An out-of-range index returns before repeat or the current stream is touched, so a looping
    // track goes on as before.
    if (i <= 0 || i > p.count) return 0;
    p.repeat = 0;
    const CdTrackEntry& e = p.table[static_cast<size_t>(i - 1)];
    StopPlaying();
    auto stream = std::make_unique<Stream>();
    stream->started = Clock::now();
    stream->lengthMs = MsfToMilliseconds(e.length);
    // Without an audio output there is no decoder or source, and the stream is only timed by the
    // clock. The same happens when the source is not valid.
    if (plat::CurrentAudioOutput()) {
        stream->decoder = plat::MediaDecoder::Open(plat::FileWindowReader::Open(e.path, 0, -1), plat::MediaKind::Music,
                                                   0, false, kStreamRate);
        // When the file no longer decodes, the old stream has already stopped and repeat is 0:
        // nothing plays or continues.
        if (!stream->decoder) return 0;
        stream->source = std::make_unique<plat::AudioSource>();
        if (!stream->source->Valid()) stream->source.reset();
        else stream->source->SetPan(0);
    }
    p.stream = std::move(stream);
    // The first feed queues up to six buffers and starts the source right away.
    p.stream->Feed();
    {
        std::lock_guard<std::mutex> g(p.lock);
        // Every track that starts is recorded, including continuations started by OnTimer.
        p.started.push_back(i);
    }
    if (loop) p.repeat = i;
    return MsfToMilliseconds(e.length);
}

void OnTimer() {
    Player& p = g_player;
    if (p.repeat == 0) return;
    if (p.stream && p.stream->Playing()) return;
    // This picks the next index. For example, repeat 3, count 6 and r 16384 give ((16384*5)>>15)+2
    // = 4, while repeat 1 always gives 1.
    const int next = NextCdIndex(p.repeat, p.count, plat::CrtRand());
    CdPlay(next, 1);
}

void CdThread() {
    Player& p = g_player;
    Scan();
    auto timer = Clock::now() + std::chrono::milliseconds(p.timerMs);
    for (;;) {
        Message m{};
        bool have = false;
        {
            std::unique_lock<std::mutex> g(p.lock);
            auto until = timer;
            // While a source streams, the wait is cut to 20 ms so Feed runs often enough to keep
            // the queue filled between end-of-track checks.
            if (p.stream && p.stream->source && Clock::now() + kStreamPoll < until) until = Clock::now() + kStreamPoll;
            // The predicate wakes the worker early for any queued request. A timeout leaves have
            // false.
            p.wake.wait_until(g, until, [&] { return !p.queue.empty(); });
            if (!p.queue.empty()) {
                m = p.queue.front();
                p.queue.pop_front();
                have = true;
            }
        }
        if (have) {
            if (m.request == Request::Quit) break;
            if (m.request == Request::Rescan) Scan();
            if (m.request == Request::Stop) {
                StopPlaying();
                p.repeat = 0;
            }
            if (m.request == Request::Play) CdPlay(m.index, m.loop);
        }
        // Feed runs before a Settle is counted, so a settled caller finds the playing track's
        // queue already filled.
        if (p.stream) p.stream->Feed();
        if (have && m.request == Request::Settle) {
            {
                std::lock_guard<std::mutex> g(p.lock);
                ++p.settled;
            }
            p.settledWake.notify_all();
        }
        // The timer is rescheduled from now, not from its previous deadline. A late wake therefore
        // never runs several checks back to back.
        if (Clock::now() >= timer) {
            timer = Clock::now() + std::chrono::milliseconds(p.timerMs);
            OnTimer();
            ++p.timerChecks;
        }
    }
    // After Quit the stream is dropped on the worker's own thread before the join returns.
    StopPlaying();
    p.repeat = 0;
}

void Post(Message m) {
    {
        std::lock_guard<std::mutex> g(g_player.lock);
        // Requests made while the player is not open are dropped.
        if (!g_player.open) return;
        g_player.queue.push_back(m);
    }
    g_player.wake.notify_one();
}

}  // namespace

uint32_t MsfAdd(uint32_t a, uint32_t b) {
    uint32_t frames = ((a >> 16) & 0xFF) + ((b >> 16) & 0xFF);
    uint32_t seconds = ((a >> 8) & 0xFF) + ((b >> 8) & 0xFF);
    uint32_t minutes = (a & 0xFF) + (b & 0xFF);
    // Each field carries at most once, which is enough for valid inputs. For example, frames 70+10
    // = 80 becomes 5 with one second carried, and seconds 59+59+1 = 119 becomes 59 with one minute
    // carried.
    if (frames >= 75) {
        frames -= 75;
        ++seconds;
    }
    if (seconds >= 60) {
        seconds -= 60;
        ++minutes;
    }
    return Msf(minutes, seconds, frames);
}

uint32_t MsfToMilliseconds(uint32_t msf) {
    const uint32_t minutes = msf & 0xFF, seconds = (msf >> 8) & 0xFF, frames = (msf >> 16) & 0xFF;
    // Frames convert at 75 a second with the fraction truncated. For example, 74 frames give
    // 74*1000/75 = 986 ms.
    return frames * 1000 / 75 + (seconds + minutes * 60) * 1000;
}

uint32_t MsfFromMilliseconds(uint32_t ms) {
    uint32_t minutes = ms / 60000;
    // Lengths past 255 minutes clamp to the largest packable position.
    if (minutes > 255) return Msf(255, 59, 74);
    // For example, 238133 ms gives 3 minutes, 238 % 60 = 58 seconds and 133*75/1000 = 9 frames.
    return Msf(minutes, (ms / 1000) % 60, (ms % 1000) * 75 / 1000);
}

int NextCdIndex(int repeatIndex, int count, int r) {
    if (repeatIndex == 1) return 1;
    // r runs 0..32767, so r*(count-1)>>15 runs 0..count-2. The result is therefore always between
    // 2 and count.
    return ((r * (count - 1)) >> 15) + 2;
}

std::vector<CdTrackEntry> ScanMusicFolder(const std::string& folder) {
    std::vector<CdTrackEntry> table;
    // Numbers 1..99 are tried until 64 entries are found. The table index follows the found files,
    // not the file number: with files 1, 2, 3 and 5, track 5 is index 4.
    for (int n = 1; n <= 99 && table.size() < kMaxCdTracks; ++n) {
        char name[32];
        // .ogg is tried before .wav. The first one that decodes is taken and the other is not
        // looked at.
        for (const char* ext : {"ogg", "wav"}) {
            std::snprintf(name, sizeof name, "Track%02d.%s", n, ext);
            const std::string path = plat::ResolvePath(folder + "/" + name);
            if (!plat::PathExists(path) || plat::IsFolder(path)) continue;
            // A file that does not decode is skipped, as a data track is on a disc.
            auto decoder = plat::MediaDecoder::Open(plat::FileWindowReader::Open(path, 0, -1), plat::MediaKind::Music, 0,
                                                    false, kStreamRate);
            if (!decoder) continue;
            CdTrackEntry e;
            e.track = static_cast<uint32_t>(n);
            // start is left 0, and only length is derived from the decoder's duration.
            e.length = MsfFromMilliseconds(static_cast<uint32_t>(decoder->DurationSeconds() * 1000.0));
            e.path = path;
            table.push_back(e);
            break;
        }
    }
    return table;
}

int MusicOpen() {
    Player& p = g_player;
    {
        std::lock_guard<std::mutex> g(p.lock);
        // A second open returns 0 and starts no second worker.
        if (p.open) return 0;
        p.open = true;
        p.queue.clear();
        p.started.clear();
    }
    // count is cleared before the worker scans, so MusicTrackCount reads 0 until the scan is done.
    p.count = 0;
    p.thread = std::thread(CdThread);
    return 0;
}

int MusicStop() {
    if (!g_player.open) return kCdNotOpen;
    Post({Request::Stop});
    return 0;
}

int MusicClose() {
    Player& p = g_player;
    if (!p.open) return 0;
    Post({Request::Quit});
    // The worker never waits on a device: the join returns once it has read the quit request.
    if (p.thread.joinable()) p.thread.join();
    // The worker has exited, so its table can be cleared here without racing it.
    std::lock_guard<std::mutex> g(p.lock);
    p.open = false;
    p.queue.clear();
    p.table.clear();
    p.count = 0;
    return 0;
}

void MusicPlayTrack(int index, int loop) { Post({Request::Play, index, loop}); }

void MusicSettle() {
    Player& p = g_player;
    std::unique_lock<std::mutex> g(p.lock);
    // Open and close are called from the thread that settles: an open player has its worker.
    if (!p.open || !p.thread.joinable()) return;
    // The request is pushed directly because the lock is already held, which is why Post is not
    // used.
    p.queue.push_back({Request::Settle});
    const uint64_t ticket = ++p.settleAsked;
    p.wake.notify_one();
    // Tickets are handed out in order and the worker handles requests in order. Waiting for
    // settled to reach this ticket therefore also waits for everything queued before it.
    p.settledWake.wait(g, [&] { return p.settled >= ticket; });
}

int MusicTrackCount() { return g_player.count; }

void InstallMusicPlayer() {
    CdAudioHooks hooks;
    hooks.open = MusicOpen;
    hooks.stop = MusicStop;
    hooks.close = MusicClose;
    hooks.play = MusicPlayTrack;
    hooks.trackCount = MusicTrackCount;
    hooks.settle = MusicSettle;
    SetCdAudioHooks(hooks);
}

void SetMusicFolder(const std::string& folder) { g_player.folder = folder; }

// Zero or a negative period falls back to 1000 ms.
void SetMusicTimerPeriod(int milliseconds) { g_player.timerMs = milliseconds > 0 ? milliseconds : 1000; }

std::vector<int> MusicStartedIndexes() {
    std::lock_guard<std::mutex> g(g_player.lock);
    return g_player.started;
}

uint64_t MusicTimerChecks() { return g_player.timerChecks; }

bool MusicThreadRunning() { return g_player.thread.joinable(); }

}  // namespace kes
