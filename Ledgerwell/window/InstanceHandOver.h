// What a second start of the program hands to the running one: it only
// brings the window to the front, or it names a store to open, which the
// window opens once no question of it is open. Both wait while a helper
// program runs in the window's place.
#pragma once

#include <functional>

class CStoreFront;
class WindowServices;

namespace platform::ui {
class SingleInstance;
enum class InstanceMessage;
}  // namespace platform::ui

class CInstanceHandOver {
 public:
  // bringToFront shows the window normal, raised and active.
  CInstanceHandOver(WindowServices& window, CStoreFront& front,
                    std::function<void()> bringToFront);

  // Before the start: where a second instance's messages arrive.
  void SetGuard(platform::ui::SingleInstance* guard);
  // At the start: the guard begins to listen.
  void Listen();

 private:
  void OnInstanceMessage(platform::ui::InstanceMessage message);
  void OnHandOverFile();

  WindowServices& window_;
  CStoreFront& front_;
  std::function<void()> bringToFront_;
  platform::ui::SingleInstance* guard_ = nullptr;
  bool pending_ = false;
  bool held_ = false;          // a message waits for the helper program's end
  bool heldHandOver_ = false;  // and one of them handed a store over
};
