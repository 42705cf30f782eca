/*
 * Pins the roster: names and blocks for sample ids, the route order, and the texts of both
 * drop-downs. Expected values are written out in full, so a change to the roster must be repeated
 * here.
 */
#include "model/roster.h"

#include <gtest/gtest.h>

#include <set>

namespace vedrikon {
namespace {

TEST(Roster, NamesAndBlocksTable) {
    struct Case {
        int id;
        const char* name;
        int block;
    };
    // Ids 0, 11, 12 and 99 are off the roster: they still get a generic name, with block 0.
    const Case cases[] = {
        {13, "Старт (13)", 20}, {1, "Device 1", 4},     {5, "Device 5", 9}, {14, "МФ14", 21},
        {10, "Device 10", 16},  {15, "Финал (15)", 22}, {0, "Device 0", 0}, {11, "Device 11", 0},
        {12, "Device 12", 0},   {99, "Device 99", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(get_device_name(c.id), QString::fromUtf8(c.name)) << c.id;
        EXPECT_EQ(get_device_block(c.id), c.block) << c.id;
    }
}

TEST(Roster, RouteOrderHoldsTheThirteenWritersWithDistinctBlocks) {
    EXPECT_EQ(all_devices, (std::array<int, 13>{13, 1, 2, 3, 4, 5, 14, 6, 7, 8, 9, 10, 15}));
    std::set<int> blocks;
    for (int id : all_devices) {
        EXPECT_TRUE(is_roster_device(id));
        // Rules out blocks 3, 7, 11 and so on; 20, 21 and 22 pass with remainders 0, 1 and 2.
        EXPECT_NE(get_device_block(id) % 4, 3) << id;
        blocks.insert(get_device_block(id));
    }
    // The set drops duplicates, so two stations sharing a block would leave fewer than 13.
    EXPECT_EQ(blocks.size(), 13u);
    for (int id : {0, 11, 12, 99}) EXPECT_FALSE(is_roster_device(id));
}

// The texts the two station drop-downs offer, in the order offered.
TEST(Roster, DropDownTextsFollowTheRouteAndTheIds) {
    EXPECT_EQ(route_choice_texts(), (QStringList{"13 (Старт)", "1", "2", "3", "4", "5", "14 (МФ14)",
                                                 "6", "7", "8", "9", "10", "15 (Финал)"}));
    EXPECT_EQ(ascending_id_texts(),
              (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "13", "14", "15"}));
}

}  // namespace
}  // namespace vedrikon
