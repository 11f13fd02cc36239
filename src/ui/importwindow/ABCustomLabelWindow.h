#pragma once

#include <QDialog>
#include <QString>

#include "ui/app/LumoWindow.h"

class LumoLanguage;
class QLabel;
class QLineEdit;
class QPushButton;

// The sheet that asks for a label of the user's own. It opens window-modal on the import
// window; its owner reads Canceled and Label once it has finished.
class ABCustomLabelWindow final : public QDialog, public LumoWindow {
  Q_OBJECT

 public:
  explicit ABCustomLabelWindow(QWidget* parent);

  void SetLanguage(const LumoLanguage& language) override;

  bool Canceled() const { return mCanceled; }
  const QString& Label() const { return mLabel; }

 private:
  void LabelField_TextChange();
  void OKButton_Action();
  void CancelButton_Action();

  bool mCanceled = false;
  QString mLabel;
  QPushButton* mOKButton = nullptr;
  QPushButton* mCancelButton = nullptr;
  QLineEdit* mLabelField = nullptr;
  QLabel* mLabelLabel = nullptr;
};
