#include <gtest/gtest.h>

#include <vector>

#include "platform/x11/KeyRepeatFilter.h"

namespace {

TEST(KeyRepeatFilter, TellsRepeatsFromPresses) {
    struct Event {
        bool press;
        quint32 time;
        bool repeat;  // for a press
    };
    const struct {
        const char* name;
        bool heldBefore;  // found down when the grabs changed
        std::vector<Event> events;
    } cases[] = {
        {"a release and a press at one time stamp",
         false,
         {{true, 10, false},
          {false, 50, false},
          {true, 50, true},
          {false, 90, false},
          {true, 120, false}}},
        {"presses without releases (detectable repeats)",
         false,
         {{true, 10, false},
          {true, 50, true},
          {true, 90, true},
          {false, 95, false},
          {true, 120, false}}},
        {"a key held from before repeats with either kind",
         true,
         {{true, 50, true},
          {false, 60, false},
          {true, 60, true},
          {false, 90, false},
          {true, 120, false}}},
        {"a key held from before counts after its release",
         true,
         {{false, 30, false}, {true, 40, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyRepeatFilter filter;
        if (c.heldBefore) {
            filter.markHeld(40);
        }
        for (const Event& e : c.events) {
            EXPECT_EQ(filter.feed(40, e.press, e.time), e.press && e.repeat) << e.time;
        }
    }
}

}  // namespace
