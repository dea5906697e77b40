// SPDX-License-Identifier: MIT
// The three air-resistance modes and the lookup by stored id.
#include "main/model/AirMode.h"

#include <gtest/gtest.h>

namespace swishy {
namespace {

TEST(AirMode, AllListsLowMediumHighWithTheirValues) {
    struct Row {
        const char* id;
        const char* name;
        double linear, angular, tether, bounce;
    };
    const Row rows[] = {
        {"low", "Low Air Resistance", 0.02, 0.25, 0.72, 1.18},
        {"medium", "Medium Air Resistance", 0.12, 0.55, 1.0, 1.0},
        {"high", "High Air Resistance", 0.95, 1.6, 1.65, 0.78},
    };
    ASSERT_EQ(AirMode::all().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const AirMode& m = AirMode::all()[i];
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(m.id, rows[i].id);
        EXPECT_EQ(m.name, rows[i].name);
        EXPECT_EQ(m.linearDamping, rows[i].linear);
        EXPECT_EQ(m.angularDamping, rows[i].angular);
        EXPECT_EQ(m.tetherDamping, rows[i].tether);
        EXPECT_EQ(m.bounceScale, rows[i].bounce);
    }
    EXPECT_EQ(&AirMode::low(), &AirMode::all()[0]);
    EXPECT_EQ(&AirMode::medium(), &AirMode::all()[1]);
    EXPECT_EQ(&AirMode::high(), &AirMode::all()[2]);
}

TEST(AirMode, NamedFindsExactIdsAndFallsBackToMedium) {
    struct Row {
        const char* lookup;
        const char* expectedId;
    };
    const Row rows[] = {{"low", "low"},    {"medium", "medium"}, {"high", "high"}, {"High", "medium"},
                        {"", "medium"},    {"HIGH", "medium"},   {"hi", "medium"}, {"low ", "medium"}};
    for (const Row& row : rows) EXPECT_EQ(AirMode::named(row.lookup).id, row.expectedId) << "'" << row.lookup << "'";

    const AirMode& high = AirMode::named("high");
    EXPECT_EQ(high.linearDamping, 0.95);
    EXPECT_EQ(high.bounceScale, 0.78);
}

// What a person types (a script, a command line) finds a mode by id or menu title in any case;
// near misses find nothing rather than the default.
TEST(AirMode, FindTakesIdsAndTitlesInAnyCase) {
    struct Row {
        const char* text;
        const char* expectedId;  // nullptr: nothing found
    };
    const Row rows[] = {{"high", "high"}, {"High", "high"}, {"HIGH", "high"}, {"Low Air Resistance", "low"},
                        {"medium air resistance", "medium"}, {"", nullptr}, {"hi", nullptr},
                        {"high ", nullptr}, {"Low  Air Resistance", nullptr}, {"sor", nullptr}};
    for (const Row& row : rows) {
        const AirMode* found = AirMode::find(row.text);
        if (row.expectedId) {
            ASSERT_NE(found, nullptr) << "'" << row.text << "'";
            EXPECT_EQ(found->id, row.expectedId) << "'" << row.text << "'";
        } else {
            EXPECT_EQ(found, nullptr) << "'" << row.text << "' found " << found->id;
        }
    }
}

TEST(AirMode, EveryModeIsFoundByItsOwnId) {
    for (const AirMode& mode : AirMode::all()) EXPECT_EQ(&AirMode::named(mode.id), &mode) << mode.id;
}

}  // namespace
}  // namespace swishy
