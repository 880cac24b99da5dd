/*
 * Looks a command id up among the single handlers first and then among the ranges, so an id
 * registered both ways runs its single handler.
 */
#include "Ledgerwell/CommandRouter.h"

void CommandRouter::Add(int id, Handler handler) { single_[id] = std::move(handler); }

bool CommandRouter::AddRange(int first, int last, RangeHandler handler) {
  if (first > last) return false;
  // Both ends are inclusive: with 10..19 in the table, 19..25 is refused, because 19 <= 19 and 10
  // <= 25.
  for (const Range& range : ranges_)
    if (first <= range.last && range.first <= last) return false;
  ranges_.push_back(Range{first, last, std::move(handler)});
  return true;
}

const CommandRouter::Range* CommandRouter::RangeOf(int id) const {
  for (const Range& range : ranges_)
    if (id >= range.first && id <= range.last) return &range;
  return nullptr;
}

bool CommandRouter::Handles(int id) const { return single_.count(id) || RangeOf(id); }

bool CommandRouter::Dispatch(int id) const {
  if (auto it = single_.find(id); it != single_.end()) {
    it->second();
    return true;
  }
  if (const Range* range = RangeOf(id)) {
    range->handler(id);
    return true;
  }
  return false;
}
