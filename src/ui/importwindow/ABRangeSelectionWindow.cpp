/*
 * Builds the window-modal sheet that asks for a record range: a prompt, two digit-only fields with
 * their labels, and Cancel and OK buttons at fixed pixel positions. The range is kept counted from
 * 0 but shown counted from 1. Open therefore adds one when filling the fields, and OKButton_Action
 * subtracts one when reading them back. Each edit in either field re-checks whether OK may be
 * enabled. Cancel, Escape and the close button all pass through reject, which records the
 * cancellation.
 */
#include "ui/importwindow/ABRangeSelectionWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <optional>

#include "app/LumoLanguage.h"

namespace {

// Digits only, at most nine: the numbers always fit an int.
QLineEdit* MakeNumberField(QWidget* parent, const char* name, int left, int top) {
  // The nine-character limit and the validator both cap the text at nine digits, so the largest
  // value, 999999999, fits an int; an empty field is still accepted while typing.
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  field->setGeometry(left, top, 60, 22);
  field->setMaxLength(9);
  field->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), field));
  return field;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(geometry);
  return label;
}

// Empty text fails toInt and gives no value; "007" gives 7.
std::optional<int> Number(const QLineEdit* field) {
  bool ok = false;
  const int value = field->text().toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}

QString Text(const LumoLanguage& language, const char* key) {
  return QString::fromStdString(language.Text(key));
}

}  // namespace

ABRangeSelectionWindow::ABRangeSelectionWindow(int rangeStart, int rangeEnd, QWidget* parent)
    : QDialog(parent),
      LumoWindow(static_cast<QWidget&>(*this)),
      mRangeStart(rangeStart),
      mRangeEnd(rangeEnd) {
  // Window-modal: it blocks only the window it sits on, not the whole application.
  setObjectName(QStringLiteral("RangeSelectionWindow"));
  setWindowModality(Qt::WindowModal);
  setFixedSize(258, 154);
  // English texts stand until SetLanguage replaces them.
  mRangePrompt = MakeLabel(this, "RangePrompt", QStringLiteral("Import selection range:"),
                           QRect(20, 14, 218, 20));
  mRangeStartField = MakeNumberField(this, "RangeStartField", 102, 46);
  mRangeEndField = MakeNumberField(this, "RangeEndField", 102, 80);
  mRangeStartLabel = MakeLabel(this, "RangeStartLabel", QStringLiteral("From:"), {40, 47, 50, 20});
  mRangeEndLabel = MakeLabel(this, "RangeEndLabel", QStringLiteral("To:"), {40, 81, 50, 20});
  mOKButton = new QPushButton(QStringLiteral("OK"), this);
  mOKButton->setObjectName(QStringLiteral("OKButton"));
  mOKButton->setGeometry(148, 113, 90, 20);
  mOKButton->setDefault(true);
  mCancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  mCancelButton->setObjectName(QStringLiteral("CancelButton"));
  mCancelButton->setGeometry(46, 113, 90, 20);
  // Tab goes from the fields to the buttons in reading order.
  setTabOrder(mRangeStartField, mRangeEndField);
  setTabOrder(mRangeEndField, mCancelButton);
  setTabOrder(mCancelButton, mOKButton);

  connect(mRangeStartField, &QLineEdit::textChanged, this, &ABRangeSelectionWindow::EnableOKButton);
  connect(mRangeEndField, &QLineEdit::textChanged, this, &ABRangeSelectionWindow::EnableOKButton);
  connect(mOKButton, &QPushButton::clicked, this, &ABRangeSelectionWindow::OKButton_Action);
  connect(mCancelButton, &QPushButton::clicked, this, &ABRangeSelectionWindow::reject);

  OpenWindow();
}

void ABRangeSelectionWindow::Open() {
  // Example: a proposal of records 0 to 41 shows as 1 and 42.
  mRangeStartField->setText(QString::number(mRangeStart + 1));
  mRangeEndField->setText(QString::number(mRangeEnd + 1));
  // The start number is selected so that typing replaces it.
  mRangeStartField->selectAll();
  mRangeStartField->setFocus();
  // setText emits textChanged only when the text actually changes, so this call makes the button
  // match the fields either way.
  EnableOKButton();
}

void ABRangeSelectionWindow::SetLanguage(const LumoLanguage& language) {
  mRangePrompt->setText(Text(language, "RangePrompt"));
  mRangeStartLabel->setText(Text(language, "RangeFromLabel"));
  mRangeEndLabel->setText(Text(language, "RangeToLabel"));
  mCancelButton->setText(Text(language, "CancelButton"));
  mOKButton->setText(Text(language, "OKButton"));
}

void ABRangeSelectionWindow::EnableOKButton() {
  const std::optional<int> start = Number(mRangeStartField);
  const std::optional<int> end = Number(mRangeEndField);
  // Example: 5 and 3 disable OK because the end precedes the start; 0 and 4 disable it because
  // numbers count from 1; an empty field gives no number at all.
  mOKButton->setEnabled(start && end && *start > 0 && *end > 0 && *end >= *start);
}

void ABRangeSelectionWindow::OKButton_Action() {
  // The button is disabled unless both numbers are valid; Return reaches it only when enabled.
  if (!mOKButton->isEnabled()) {
    return;
  }
  // Reached only after the enabled check passed, so both numbers exist; 1 and 42 are stored as 0
  // and 41.
  mRangeStart = *Number(mRangeStartField) - 1;
  mRangeEnd = *Number(mRangeEndField) - 1;
  accept();
}

void ABRangeSelectionWindow::reject() {
  // Set before the base call closes the dialog, so Canceled reads true once it has closed.
  mCanceled = true;
  QDialog::reject();
}
