/*
 * Ends QV after a termination signal, with a last line telling whether the world was saved.
 */
#include "editor/core/SignalEnd.h"

#include "platform/sys/Termination.h"

namespace qv {

void EndIfSignalled() {
    if (plat::TerminationRequested()) plat::EndAfterSignal("QV: ended on a signal; the world was not saved");
}

// Unlike EndIfSignalled, this ends without checking for a signal, so the caller checks first.
void EndAfterSave(const std::string& path) {
    const std::string line = "QV: ended on a signal; the world was saved to " + path;
    plat::EndAfterSignal(line.c_str());
}

}  // namespace qv
