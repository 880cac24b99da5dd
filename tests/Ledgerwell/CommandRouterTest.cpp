// The command router's id ranges: no id ever reaches two handlers.

#include "Ledgerwell/CommandRouter.h"

#include <gtest/gtest.h>

TEST(CommandRouter, OverlappingOrEmptyRangesAreRefused) {
  CommandRouter router;
  int handled = 0;
  ASSERT_TRUE(router.AddRange(100, 199, [&](int) { handled = 1; }));
  // Both ends of a range belong to it: 199..199 is refused because 100..199 already holds 199,
  // while 200..299 fits right behind. 300..299 is empty and claims nothing, so 300..300 can still
  // be added afterwards.
  const struct {
    int first, last;
    bool added;
  } cases[] = {{200, 299, true}, {150, 250, false}, {0, 100, false}, {199, 199, false},
               {50, 400, false}, {300, 299, false}, {300, 300, true}};
  for (const auto& c : cases)
    EXPECT_EQ(router.AddRange(c.first, c.last, [&](int) { handled = 2; }), c.added)
        << c.first << ".." << c.last;
  EXPECT_TRUE(router.Dispatch(199));
  EXPECT_EQ(handled, 1);
  EXPECT_FALSE(router.Dispatch(301));
}
