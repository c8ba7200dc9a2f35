/*
 * Checks that the event stays set: repeated set calls leave it signalled across any number of
 * zero-timeout waits. Only reset clears it, and a second reset changes nothing.
 */
#include "platform/Event.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Event, StaysSetThroughWaitsUntilReset) {
    Event event;
    ASSERT_TRUE(event.valid());
    EXPECT_EQ(WaitForSingleObject(event.handle(), 0), WAIT_TIMEOUT);
    event.set();
    event.set();
    EXPECT_EQ(WaitForSingleObject(event.handle(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event.handle(), 0), WAIT_OBJECT_0);
    event.reset();
    EXPECT_EQ(WaitForSingleObject(event.handle(), 0), WAIT_TIMEOUT);
    event.reset(); // an event that is not set: returns at once
    EXPECT_EQ(WaitForSingleObject(event.handle(), 0), WAIT_TIMEOUT);
}
