/*
 * Checks that SerialPort::open reports each failure as an errno value through error(), and that it
 * opens a pseudo-terminal slave on a descriptor above the standard streams.
 */
#include "platform/SerialPort.h"
#include "platform/UniqueFd.h"

#include "tests/support/TempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>

using platform::SerialPort;

TEST(SerialPort, AFailedOpenSaysWhyThroughError) {
    TempFolder dir;
    writeBytes(dir / "plain", "not a terminal");
    // Each name is paired with the errno value error() must hold afterwards; an existing regular
    // file must fail with ENOTTY.
    const struct {
        std::string name;
        int error;
    } cases[] = {
        {"", EINVAL},
        {"..", EINVAL},
        {"serial/ttyUSB0", EINVAL},
        {dir / "missing", ENOENT},
        {dir / "plain", ENOTTY},
    };
    for (const auto& c : cases) {
        const SerialPort port = SerialPort::open(c.name);
        EXPECT_FALSE(port.valid()) << c.name;
        EXPECT_EQ(port.error(), c.error) << c.name;
    }
}

TEST(SerialPort, OpensATerminalAboveTheStandardStreams) {
    // grantpt and unlockpt must succeed on the master before the slave path from ptsname can be
    // opened.
    const platform::UniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(master);
    ASSERT_EQ(grantpt(master.get()), 0);
    ASSERT_EQ(unlockpt(master.get()), 0);

    SerialPort port = SerialPort::open(ptsname(master.get()));
    ASSERT_TRUE(port.valid()) << port.error();
    EXPECT_GT(port.fd(), 2);
    EXPECT_EQ(port.error(), 0);
    port.close();
    EXPECT_FALSE(port.valid());
}
