// Which configure notices answer the player's own size requests: requests
// and notices in the orders a bare server and a window manager send them.
#include <gtest/gtest.h>

#include <vector>

#include "display/x11/size_requests.h"

namespace sizerequeststest {

// A request the player sends, or a notice that comes back (with what it
// should be taken for).
struct Step {
    bool request;
    unsigned long serial;
    int32_t width, height;
    vcConfigureOrigin origin = CONFIGURE_FOREIGN;
};

Step Ask(unsigned long serial, int32_t w, int32_t h) { return {true, serial, w, h}; }
Step Notice(unsigned long serial, int32_t w, int32_t h, vcConfigureOrigin origin) {
    return {false, serial, w, h, origin};
}

constexpr vcConfigureOrigin SUPERSEDED = CONFIGURE_SUPERSEDED, OWN = CONFIGURE_OWN, FOREIGN = CONFIGURE_FOREIGN;

TEST(SizeRequests, NoticesOfThePlayersOwnRequestsAreToldFromOthers) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"BeforeAnyRequest", {Notice(3, 300, 200, FOREIGN)}},
        // A bare server answers each request at once, with its serial.
        {"BareServer",
         {Ask(10, 300, 200), Ask(20, 500, 400), Notice(10, 300, 200, SUPERSEDED), Notice(20, 500, 400, OWN)}},
        // A window manager answers after both were sent, each twice: the
        // change and the copy it sends.
        {"WindowManagerAnswersLate",
         {Ask(10, 300, 200), Ask(20, 500, 400), Notice(25, 300, 200, SUPERSEDED), Notice(25, 300, 200, SUPERSEDED),
          Notice(26, 500, 400, OWN), Notice(26, 500, 400, OWN)}},
        // Once answered, an earlier size is a person's choice again.
        {"APersonAfterwards",
         {Ask(10, 300, 200), Ask(20, 500, 400), Notice(25, 300, 200, SUPERSEDED), Notice(26, 500, 400, OWN),
          Notice(40, 300, 200, FOREIGN), Notice(41, 500, 400, OWN)}},
        {"APersonBetween", {Ask(10, 300, 200), Notice(12, 640, 480, FOREIGN), Notice(13, 300, 200, OWN)}},
        // A size asked twice, another between: answers come in order.
        {"SizesInTurn",
         {Ask(10, 300, 200), Ask(20, 500, 400), Ask(30, 300, 200), Notice(35, 300, 200, SUPERSEDED),
          Notice(35, 500, 400, SUPERSEDED), Notice(36, 300, 200, OWN)}},
        // The window opened at 500 x 400 without a notice from a bare
        // server; the answer to the last request is still the last's.
        {"AnUnansweredFirstSize",
         {Ask(5, 500, 400), Ask(10, 300, 200), Ask(20, 500, 400), Notice(10, 300, 200, SUPERSEDED),
          Notice(20, 500, 400, OWN), Notice(30, 300, 200, FOREIGN)}},
        // A bare server says nothing of a size the window has already.
        {"TheSizeItHas",
         {Ask(10, 400, 300), Notice(10, 400, 300, OWN), Ask(20, 300, 200), Ask(30, 400, 300),
          Notice(20, 300, 200, SUPERSEDED), Notice(30, 400, 300, OWN), Notice(40, 300, 200, FOREIGN)}},
        {"OneSizeAskedTwice",
         {Ask(10, 300, 200), Ask(20, 300, 200), Notice(10, 300, 200, SUPERSEDED), Notice(25, 640, 480, FOREIGN)}},
        // Only the newest requests are kept.
        {"AFullListForgetsTheOldest",
         {Ask(1, 101, 100), Ask(2, 102, 100), Ask(3, 103, 100), Ask(4, 104, 100), Ask(5, 105, 100), Ask(6, 106, 100),
          Ask(7, 107, 100), Ask(8, 108, 100), Ask(9, 109, 100), Notice(10, 101, 100, FOREIGN),
          Notice(10, 102, 100, SUPERSEDED), Notice(10, 109, 100, OWN)}},
        // Serials keep their order across a wrap of the counter.
        {"SerialsWrap", {Ask(~0ul - 1, 300, 200), Ask(2, 500, 400), Notice(~0ul, 300, 200, SUPERSEDED)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vcSizeRequests requests{};
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            if (s.request) {
                NoteSizeRequest(&requests, s.serial, s.width, s.height);
                continue;
            }
            EXPECT_EQ(ClassifyConfigure(&requests, s.serial, s.width, s.height), s.origin) << "step " << i;
        }
    }
}

}  // namespace sizerequeststest
