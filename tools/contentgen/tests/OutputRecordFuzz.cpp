// Untrusted bytes as contentgen's output record: whatever survives the parser comes back the same
// after it is written and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/contentgen/OutputRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto files = tools::ParseOutputRecord(text);
    if (tools::ParseOutputRecord(tools::FormatOutputRecord(files)) != files) std::abort();
    return 0;
}
