/*
 * Runs a fixed-size, window-modal dialog that asks for one line of text. The constructor builds
 * the controls at fixed positions, starts them with English texts that SetLanguage then replaces,
 * and wires their signals to the three handlers. OK stays disabled while the field is empty. OK
 * copies the field into mLabel and accepts. Cancel, Escape or closing the window set mCanceled
 * instead and leave mLabel empty.
 */
#include "ui/importwindow/ABCustomLabelWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/ABApp.h"
#include "app/LumoLanguage.h"

namespace {

// Looks the key up in the given language and converts the result for Qt.
QString Text(const LumoLanguage& language, const char* key) {
  return QString::fromStdString(language.Text(key));
}

}  // namespace

ABCustomLabelWindow::ABCustomLabelWindow(QWidget* parent)
    : QDialog(parent), LumoWindow(static_cast<QWidget&>(*this)) {
  setObjectName(QStringLiteral("CustomLabelWindow"));
  setWindowTitle(Text(*App().Language(), "Untitled"));
  setWindowModality(Qt::WindowModal);
  setFixedSize(285, 120);

  mOKButton = new QPushButton(QStringLiteral("OK"), this);
  mOKButton->setObjectName(QStringLiteral("OKButton"));
  mOKButton->setGeometry(175, 80, 90, 20);
  // As the default button, OK is pressed by Return in the field, but QDialog presses it only while
  // it is enabled, so Return cannot confirm an empty label.
  mOKButton->setDefault(true);
  mCancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  mCancelButton->setObjectName(QStringLiteral("CancelButton"));
  mCancelButton->setGeometry(73, 80, 90, 20);
  mLabelField = new QLineEdit(this);
  mLabelField->setObjectName(QStringLiteral("LabelField"));
  mLabelField->setGeometry(20, 46, 245, 22);
  mLabelLabel = new QLabel(QStringLiteral("Custom label:"), this);
  mLabelLabel->setObjectName(QStringLiteral("LabelLabel"));
  mLabelLabel->setGeometry(20, 14, 245, 20);
  // Tab order follows the eye: field, then Cancel, then OK.
  setTabOrder(mLabelField, mCancelButton);
  setTabOrder(mCancelButton, mOKButton);
  // Focus set before the window is shown takes effect when it opens, so typing goes straight into
  // the field.
  mLabelField->setFocus();

  connect(mLabelField, &QLineEdit::textChanged, this, [this] { LabelField_TextChange(); });
  connect(mOKButton, &QPushButton::clicked, this, [this] { OKButton_Action(); });
  connect(mCancelButton, &QPushButton::clicked, this, [this] { CancelButton_Action(); });
  // Escape and the window's close button cancel as the Cancel button does.
  connect(this, &QDialog::rejected, this, [this] { mCanceled = true; });

  // textChanged does not fire for the initial empty text, so the OK state is set once here; with
  // no text, OK starts disabled.
  LabelField_TextChange();
  OpenWindow();
}

void ABCustomLabelWindow::SetLanguage(const LumoLanguage& language) {
  mLabelLabel->setText(Text(language, "CustomLabelLabel"));
  mCancelButton->setText(Text(language, "CancelButton"));
  mOKButton->setText(Text(language, "OKButton"));
}

void ABCustomLabelWindow::LabelField_TextChange() {
  // A label of blanks is a label too.
  mOKButton->setEnabled(!mLabelField->text().isEmpty());
}

void ABCustomLabelWindow::OKButton_Action() {
  // The label is stored only on OK, so after a cancel Label() is still empty.
  mLabel = mLabelField->text();
  accept();
}

void ABCustomLabelWindow::CancelButton_Action() {
  // reject() then emits rejected, whose handler sets the same flag again; the result is the same
  // on every cancel path.
  mCanceled = true;
  reject();
}
