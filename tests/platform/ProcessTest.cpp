#include "harness/TestSupport.h"

#include "platform/ModulePath.h"
#include "platform/Process.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform;
using namespace testsupport;

TEST(Process, TheParentIsHeldOnlyWhenItRunsTheNamedProgram) {
    const std::string self = ModuleFileName();
    ASSERT_FALSE(self.empty());
    // A child of this test has the test program for its parent.
    const pid_t child = Fork([&] {
        const PidFd parent = ParentRunning(self);
        if (!parent.valid() || parent.pid() != ::getppid() || parent.ended())
            return 1;
        if (ParentRunning(self + "x").valid() || ParentRunning(ModuleFolder()).valid())
            return 2; // the path is compared exactly
        return 0;
    });
    EXPECT_EQ(Join(child), 0);
}
