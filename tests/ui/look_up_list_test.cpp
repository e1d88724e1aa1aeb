// The records of a look-up list as it holds them: many more than one block
// of rows, each text and figure read back as it was added.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/look_up_list.h"

namespace tarven::ui {
namespace {

TEST(LookUpRecords, EveryRowReadsBackAsItWasAddedHoweverManyThereAre) {
  LookUpRecords records({5, 12}, 2, [](const LookUpRecords&, std::size_t) { return std::string(); });
  constexpr int count = 2500;
  for (int row = 0; row < count; ++row) {
    const std::string number = std::to_string(row);
    const std::string text = "ROW " + number + (row % 2 ? " ODD" : " EVEN") + " AND TOO LONG";
    records.add({number, text}, {row + 0.5, -row - 0.25});
  }
  ASSERT_EQ(records.size(), static_cast<std::size_t>(count));
  for (int row : {0, 1, 1023, 1024, 1025, 2047, 2048, count - 1}) {
    SCOPED_TRACE(row);
    const std::string number = std::to_string(row);
    const auto index = static_cast<std::size_t>(row);
    EXPECT_EQ(records.number(index), number);
    EXPECT_EQ(records.text(index, 0), number + std::string(5 - number.size(), ' '));
    EXPECT_EQ(records.text(index, 1), ("ROW " + number + (row % 2 ? " ODD" : " EVEN") + " AND TOO LONG").substr(0, 12));
    EXPECT_EQ(records.figure(index, 0), row + 0.5);
    EXPECT_EQ(records.figure(index, 1), -row - 0.25);
    EXPECT_TRUE(records.matches(index, {number, "row"}));
    EXPECT_EQ(records.matches(index, {"odd"}), row % 2 == 1);
  }
}

}  // namespace
}  // namespace tarven::ui
