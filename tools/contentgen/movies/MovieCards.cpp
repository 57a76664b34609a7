#include "tools/contentgen/movies/MovieCards.h"

#include <algorithm>

#include "tools/contentgen/frontend/Canvas.h"

namespace tools {

std::vector<uint8_t> TitledCard(const std::string& latin1Title, uint32_t rgb, int width, int height) {
    const Colour base = Hex(rgb), yellow = Hex(0xf5d31f), white = Hex(0xffffff), black = Hex(0x000000);
    Canvas c(width, height);
    const float h = static_cast<float>(height), w = static_cast<float>(width);
    c.Paint([&](int, int y) { return Mix(Mix(base, white, 0.12f), Mix(base, black, 0.45f), static_cast<float>(y) / h); });
    // The title at most 80 % of the width wide, its em box centred on the card's middle.
    float size = h * 0.14f;
    const float room = w * 0.8f;
    const float natural = Canvas::TextWidth(kSansBold, size, latin1Title);
    if (natural > room) size *= room / natural;
    const float textWidth = Canvas::TextWidth(kSansBold, size, latin1Title);
    const float top = h * 0.5f - size * 0.62f;
    // A soft shadow keeps the white legible on the light cards without black outlines.
    c.Text(kSansBold, size, (w - textWidth) / 2 + 2, top + 2, latin1Title, black, 0.35f, false);
    c.Text(kSansBold, size, (w - textWidth) / 2, top, latin1Title, white, 1.0f, false);
    const float ruleHalf = std::min(w * 0.42f, textWidth / 2 + size);
    for (float y : {top - size * 0.35f, top + size * 1.45f})
        c.RoundedRect(w / 2 - ruleHalf, y, w / 2 + ruleHalf, y + 3, 1.5f, [&](float) { return yellow; }, 0.9f);
    return c.BgraPixels();
}

}  // namespace tools
