/*
 * Builds the lists of worlds a page may offer; each entry keeps the world's index, identifier,
 * kind and name in the configured language. Worlds 4001 to 4003 are offered only when their unlock
 * bit is set.
 */
#include "game/frontend/pages/select/WorldChoice.h"

#include "game/frontend/pages/select/SelectShared.h"
#include "game/world/session/RaceSession.h"

namespace kes {

namespace {

constexpr uint32_t kFirstBonusWorld = 4001, kLastBonusWorld = 4003;

WorldChoice ChoiceFor(uint32_t index, const WorldRecord& w) { return {index, w.identifier, w.kind, WorldNameInLanguage(w)}; }

}  // namespace

bool WorldUnlocked(uint32_t identifier, uint32_t unlocks) {
    if (identifier < kFirstBonusWorld || identifier > kLastBonusWorld) return true;
    // Bit n unlocks world 4001 + n: identifier 4002 needs bit 1 (value 2).
    return (unlocks & (1u << (identifier - kFirstBonusWorld))) != 0;
}

std::vector<WorldChoice> WorldsOfKind(uint32_t kind, uint32_t unlocks) {
    std::vector<WorldChoice> out;
    for (uint32_t i = 0; i < WorldCount(); ++i) {
        const WorldRecord* w = WorldAt(i);
        if (w && w->kind == kind && WorldUnlocked(w->identifier, unlocks)) out.push_back(ChoiceFor(i, *w));
    }
    return out;
}

// Every kind except the menu world's own.
std::vector<WorldChoice> RaceableWorlds(uint32_t unlocks) {
    std::vector<WorldChoice> out;
    for (uint32_t i = 0; i < WorldCount(); ++i) {
        const WorldRecord* w = WorldAt(i);
        if (w && w->kind != kSelectWorldKind && WorldUnlocked(w->identifier, unlocks)) out.push_back(ChoiceFor(i, *w));
    }
    return out;
}

}  // namespace kes
