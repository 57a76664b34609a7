#pragma once
// The titled cards of the generated movies: a card in one colour of the palette, lighter at the top,
// with its title centred between two yellow rules (DejaVu Sans Bold, white).
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// The card as B, G, R, A pixels, top row first, width x height. The title shrinks to fit the width.
std::vector<uint8_t> TitledCard(const std::string& latin1Title, uint32_t rgb, int width, int height);

}  // namespace tools
