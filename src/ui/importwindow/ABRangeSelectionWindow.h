#pragma once

#include <QDialog>

#include "ui/app/LumoWindow.h"

class LumoLanguage;
class QLabel;
class QLineEdit;
class QPushButton;

// The sheet that asks for the first and last record to import, shown on the import window.
// Constructed with the proposal (both counted from 0); after it closes, Canceled, RangeStart and
// RangeEnd hold the user's answer.
class ABRangeSelectionWindow final : public QDialog, public LumoWindow {
  Q_OBJECT

 public:
  ABRangeSelectionWindow(int rangeStart, int rangeEnd, QWidget* parent);

  bool Canceled() const { return mCanceled; }
  int RangeStart() const { return mRangeStart; }
  int RangeEnd() const { return mRangeEnd; }

  // Escape and the window's close button cancel too.
  void reject() override;

 protected:
  void Open() override;
  void SetLanguage(const LumoLanguage& language) override;

 private:
  // OK only for two numbers above 0 with the end not before the start.
  void EnableOKButton();
  void OKButton_Action();

  bool mCanceled = false;
  int mRangeStart;
  int mRangeEnd;
  QLabel* mRangePrompt;
  QLineEdit* mRangeStartField;
  QLineEdit* mRangeEndField;
  QLabel* mRangeStartLabel;
  QLabel* mRangeEndLabel;
  QPushButton* mOKButton;
  QPushButton* mCancelButton;
};
