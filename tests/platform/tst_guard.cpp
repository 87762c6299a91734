/*
 * Tests that a Guard stays locked while any GuardLocker on it lives, so nested lockers do not
 * unlock early, and that unwinding from an exception still unlocks it.
 */
#include "platform/core/guard.h"

#include <gtest/gtest.h>
#include <stdexcept>

using plat::Guard;
using plat::GuardLocker;

TEST(Guard, LockedWhileAnyLockerLives)
{
    Guard guard;
    EXPECT_FALSE(guard.isLocked());
    {
        const GuardLocker outer(guard);
        EXPECT_TRUE(guard.isLocked());
        {
            const GuardLocker inner(guard);
            EXPECT_TRUE(guard.isLocked());
        }
        // Only the outer locker's end may unlock the guard.
        EXPECT_TRUE(guard.isLocked()) << "the inner locker must not free the outer one's lock";
    }
    EXPECT_FALSE(guard.isLocked());
}

TEST(Guard, AnExceptionUnlocksIt)
{
    Guard guard;
    EXPECT_THROW(
        {
            const GuardLocker locker(guard);
            throw std::runtime_error("handler failed");
        },
        std::runtime_error);
    EXPECT_FALSE(guard.isLocked());
}
