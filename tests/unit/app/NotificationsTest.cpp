/*
 * Checks that the delegate passes each notify call to the notification centre as its own post, in
 * call order, with title, body and sound unchanged.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fakes/DelegateWorld.hpp"

namespace Corvanta {
namespace {

using namespace Fakes;
using Posted = FakeNotificationCenter::Posted;

TEST(Notify, HandsEachCallOnWithItsSoundChoice) {
    DelegateWorld world;
    world.delegate->notify("BUY ETH 4h", "Confidence 72", NotificationSound::defaultSound);
    world.delegate->notify("Alarm BTC", "", NotificationSound::silent);
    // The repeat is deliberate: equal notifications are not merged, so three calls leave three
    // posts.
    world.delegate->notify("Alarm BTC", "", NotificationSound::silent);
    EXPECT_EQ(world.notifications.posted,
              (std::vector<Posted>{{"BUY ETH 4h", "Confidence 72", NotificationSound::defaultSound},
                                   {"Alarm BTC", "", NotificationSound::silent},
                                   {"Alarm BTC", "", NotificationSound::silent}}));
}

}  // namespace
}  // namespace Corvanta
