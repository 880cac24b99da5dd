// One table from command id to handler per window: menu items, buttons, hot
// keys and the id ranges of the menus built at run time all go through it.
#pragma once

#include <functional>
#include <map>
#include <vector>

class CommandRouter {
 public:
  using Handler = std::function<void()>;
  using RangeHandler = std::function<void(int id)>;

  // A later Add for the same id replaces the handler.
  void Add(int id, Handler handler);
  // Ids first..last inclusive. A range that overlaps one added before (or is
  // empty) is refused: false, and the table stays as it was, so no id ever
  // reaches two handlers.
  bool AddRange(int first, int last, RangeHandler handler);

  // Runs the handler of id; false when the table has none.
  bool Dispatch(int id) const;
  bool Handles(int id) const;

 private:
  struct Range {
    int first;
    int last;
    RangeHandler handler;
  };
  const Range* RangeOf(int id) const;

  std::map<int, Handler> single_;
  std::vector<Range> ranges_;
};
