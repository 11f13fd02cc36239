#pragma once

#include <gtest/gtest.h>

#include <QListWidget>
#include <QRect>
#include <QWidget>
#include <memory>

#include "ui/splitter/SmartSplitter.h"

// A shown test window of 600 x 400 with real controls placed in pixels, and the drags a user
// makes on a splitter with the mouse.
class SplitterFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  QWidget& Window() const { return *mWindow; }
  // Shows the window and waits until it is exposed and active.
  void Show();
  QListWidget* List(const QRect& geometry, const char* name);
  // A splitter placed at `geometry`, not yet opened.
  SmartSplitter* Splitter(const QRect& geometry, const char* name = "Splitter");

  // The standard scene: list "Left" at 20..180, a splitter at 180 of width 10, list "Right" at
  // 190..580, all 300 high at top 20. The splitter is not yet opened.
  void Scene();
  QListWidget* mLeft = nullptr;
  QListWidget* mRight = nullptr;
  SmartSplitter* mSplitter = nullptr;

 private:
  std::unique_ptr<QWidget> mWindow;
};

namespace splittertest {

// Presses the splitter in its middle, moves the pointer by `distance` along its axis in two steps
// and, unless `release` is false, releases it there.
void Drag(SmartSplitter& splitter, int distance, bool release = true);
// Releases a drag that Drag left pressed, at the bar's middle.
void Release(SmartSplitter& splitter);

}  // namespace splittertest
