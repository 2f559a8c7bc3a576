/*
 * Gives tests their fixture paths, throwaway directories and a hand-driven clock on the main run
 * loop, the last two undone by their destructors.
 */
#include "tests/support/TestSupport.h"

#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace vorn::test {

std::string sourceDir() {
    if (const char* d = std::getenv("VORN_SOURCE_DIR"); d && *d) return d;
    return VORN_SOURCE_DIR_DEFAULT;
}

std::string fixturePath(const std::string& relative) {
    return sourceDir() + "/tests/fixtures/" + relative;
}

TempDir::TempDir() {
    // mkdtemp writes the unique name over the X's in place, so it needs a writable buffer.
    std::string tmpl = (std::filesystem::temp_directory_path() / "vorntest-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
}

TempDir::~TempDir() {
    // A filesystem error lands in ec instead of being thrown out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

ManualTime::ManualTime() : clock(std::make_shared<core::ManualClock>()) {
    core::RunLoop::main().setClock(clock);
}
ManualTime::~ManualTime() {
    core::RunLoop::main().setClock(nullptr);
}
double ManualTime::now() const {
    return clock->now();
}
void ManualTime::advance(double seconds) {
    core::RunLoop::main().advance(seconds);
}

} // namespace vorn::test
