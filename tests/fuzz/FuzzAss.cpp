/*
 * Feeds arbitrary bytes to the subtitle bridge by way of a file, since the bridge loads by path,
 * and draws at several times only when the load succeeds.
 */
#include "AssRenderer/AssRendererBridge.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// Bytes in as a subtitle file, then a few frames drawn from it into a small buffer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Made once per process; the process id keeps fuzzers running side by side from overwriting
    // each other's input.
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/vorn-fuzz-ass-" + std::to_string(getpid()) +
               ".ass";
    }();
    static const bool initialised = [] {
        vorn::ass_bridge_init(160, 90, nullptr);
        return true;
    }();
    (void)initialised;
    {
        // The enclosing block closes the stream, so the bytes are flushed before the bridge opens
        // the file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    if (vorn::ass_bridge_load_file(path.c_str())) {
        std::vector<uint32_t> pixels(160 * 90);
        for (int64_t t : {0LL, 500LL, 1500LL, 60000LL, -1LL})
            vorn::ass_bridge_render_frame(t, pixels.data(), 160, 90, 160);
    }
    return 0;
}
