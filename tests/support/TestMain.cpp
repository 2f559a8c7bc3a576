#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

// Every test binary binds the main run loop to its main thread and keeps the user's folders in a
// temporary home, so tests never touch the real ones.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    vorn::core::RunLoop::main();
    vorn::test::TempDir home;
    vorn::core::paths::setHomeDirectory(home.path());
    return RUN_ALL_TESTS();
}
