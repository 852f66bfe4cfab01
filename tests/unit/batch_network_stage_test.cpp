// The network walk as a batch stage: a chainage that its 32-bit hundredths of a pixel size cannot
// hold is refused before any output is written, rather than written wrapped around.
#include "network_stage.h"

#include <gtest/gtest.h>

#include <vector>

#include "errors.h"

namespace talvane {
namespace {

TEST(BatchNetworkStage, RefusesAChainageBeyondItsIntegers)
{
    // Two centerline pixels joined across a gap: the far one lies `far` pixel sizes from the start.
    struct Case {
        int far;
        bool fits;
    };
    for (const Case c : {Case{21474836, true}, Case{21474837, false}}) {
        SCOPED_TRACE(c.far);
        const std::vector<LineColumn> centerline{{0, 0}, {0, c.far}};
        NetworkInputs network;
        network.gauges = {{{{0, 0}, 1.0}, "--start 0,0", std::nullopt, "", ""},
                          {{{0, c.far}, 2.0}, "--end 0," + std::to_string(c.far), std::nullopt, "", ""}};
        network.max_gap = c.far;
        RunContext run(true, false);
        EXPECT_NO_THROW(walk_the_network(centerline, network, run));
        network.chainage = true;
        network.whole_chainage = WholeChainage{};
        if (c.fits) {
            EXPECT_NO_THROW(walk_the_network(centerline, network, run));
            continue;
        }
        try {
            walk_the_network(centerline, network, run);
            ADD_FAILURE() << "a chainage of 21474837 pixel sizes was accepted";
        } catch (const InputError& e) {
            EXPECT_STREQ(e.what(), "--chainage: the channel runs 21474837.00 pixels from the start, beyond the "
                                   "21474836.47 pixel sizes that its hundredths of a pixel size in 32-bit integers "
                                   "can hold");
        }
    }
}

}  // namespace
}  // namespace talvane
