// Any bytes as a movie and as a music track: decoded to its end or refused, never a fault.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/MediaDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (plat::MediaKind kind : {plat::MediaKind::Movie, plat::MediaKind::Music}) {
        auto decoder = plat::MediaDecoder::Open(std::make_unique<plat::MemoryReader>(data, size), kind, 0,
                                                kind == plat::MediaKind::Movie, 22050);
        if (!decoder) continue;
        std::vector<uint8_t> pixels(static_cast<size_t>(decoder->Width()) * static_cast<size_t>(decoder->Height()) * 4);
        std::vector<int16_t> sound;
        if (decoder->HasVideo()) {
            for (int i = 0; i < 64 && decoder->NextFrame(pixels.data(), decoder->Width() * 4); ++i)
                decoder->TakeAudio(&sound);
        } else {
            for (int i = 0; i < 64 && decoder->DecodeAudio(4096); ++i) decoder->TakeAudio(&sound);
        }
    }
    return 0;
}
