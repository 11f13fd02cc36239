#pragma once

#include <gtest/gtest.h>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "ui/app/ABApplication.h"

class QAction;

// The application controller with the real import window as its document window, so that the
// menu commands reach their handlers; every window a test opened is gone afterwards, and the
// language is English again.
class PrefsFixture : public ::testing::Test {
 protected:
  PrefsFixture();
  ~PrefsFixture() override;

  // Shows the widget and waits until it is the active window.
  static void Activate(QWidget& window);
  // Closes the window and waits until it has been deleted.
  static void CloseAndWait(QPointer<QWidget> window);
  // The top-level windows with that object name.
  static int CountWindows(const QString& objectName);
  template <typename T>
  static T& Control(QWidget& window, const char* name) {
    T* control = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return *control;
  }
  static QAction& Item(const char* name);

  ABApplication mApplication;
};
