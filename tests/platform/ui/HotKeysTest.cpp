/*
 * Checks the recording hot key service, which takes key presses from the test instead of the
 * desktop. Keys are registered under an id, Press reports whether a key was taken, and the
 * Activated signal carries the id, which QSignalSpy collects.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "platform/ui/HotKeys.h"

using namespace platform::ui;

namespace {
const HotKey kCtrlE{Qt::ControlModifier, Qt::Key_E, false};
// Differs from kCtrl5 only in the last flag, so a match that ignored it would confuse the two.
const HotKey kCtrlPad5{Qt::ControlModifier, Qt::Key_5, true};
const HotKey kCtrl5{Qt::ControlModifier, Qt::Key_5, false};
}  // namespace

TEST(RecordingHotKeys, EveryKeyOfAnIdProducesThatId) {
  RecordingHotKeys keys;
  QSignalSpy activated(&keys, &HotKeyService::Activated);
  ASSERT_TRUE(keys.Register(1003, kCtrlPad5));
  ASSERT_TRUE(keys.Register(1003, kCtrlE));

  EXPECT_TRUE(keys.Press(kCtrlE));
  EXPECT_TRUE(keys.Press(kCtrlPad5));
  EXPECT_FALSE(keys.Press(kCtrl5));  // the keypad key is another key
  ASSERT_EQ(activated.count(), 2);
  EXPECT_EQ(activated[0][0].toInt(), 1003);
  EXPECT_EQ(activated[1][0].toInt(), 1003);

  keys.Unregister(1003);
  EXPECT_FALSE(keys.Press(kCtrlE));
  EXPECT_FALSE(keys.IsRegistered(1003));
}

TEST(RecordingHotKeys, KeyHeldElsewhereIsRefused) {
  RecordingHotKeys keys;
  keys.Refuse(kCtrlE);
  EXPECT_FALSE(keys.Register(1003, kCtrlE));
  // The refusal belongs to the key, not the id, which can still take another key.
  EXPECT_TRUE(keys.Register(1003, kCtrlPad5));
  EXPECT_FALSE(keys.Press(kCtrlE));
}

TEST(HotKeyService, OffscreenGetsTheRecordingService) {
  std::unique_ptr<HotKeyService> service = CreateHotKeyService();
  EXPECT_NE(dynamic_cast<RecordingHotKeys*>(service.get()), nullptr);
}
