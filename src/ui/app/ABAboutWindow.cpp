#include "ui/app/ABAboutWindow.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>

#include "app/ABApp.h"
#include "app/ABSite.h"
#include "app/LumoLanguage.h"
#include "ui/app/ABDialogs.h"
#include "ui/app/ABMenuBar.h"
#include "ui/app/ABWindowPlacement.h"

namespace {

QPointer<ABAboutWindow> gInstance;

// The paragraphs that are headings in every credits text.
constexpr int kBoldParagraphs[] = {2, 4, 6, 8};

QString Text(const LumoLanguage& language, std::string_view key,
             const std::vector<std::string>& arguments = {}) {
  return QString::fromStdString(language.Text(key, arguments));
}

// The picture area: the application icon, scaled from its vector form so it is sharp on any
// screen.
class IconCanvas final : public QWidget {
 public:
  explicit IconCanvas(QWidget* parent)
      : QWidget(parent), mRenderer(QStringLiteral(":/icons/quillbrook.svg")) {}

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    mRenderer.render(&painter, QRectF(rect()));
  }

 private:
  // Loaded once, with the window.
  QSvgRenderer mRenderer;
};

// Asks the desktop's opener for the address; says so when it could not be started, since the
// user asked and would otherwise see nothing happen.
void OpenAddress(const std::string& address) {
  if (ABSite::Open(address)) {
    return;
  }
  const LumoLanguage& language = *App().Language();
  ABDialogs::Message(QApplication::activeWindow(), ABDialogs::Icon::Caution,
                     Text(language, "HelpOpenFailedMessage"),
                     Text(language, "HelpOpenFailedExplanation", {address}));
}

}  // namespace

ABAboutWindow* ABAboutWindow::ShowWindow() {
  if (!gInstance) {
    gInstance = new ABAboutWindow();
    // First shown over the window the user works in, else where the constructor put it.
    if (const QWidget* active = QApplication::activeWindow()) {
      ABWindowPlacement::CentreOn(*gInstance, *active);
    }
  }
  gInstance->show();
  gInstance->raise();
  gInstance->activateWindow();
  return gInstance;
}

ABAboutWindow* ABAboutWindow::Instance() {
  return gInstance;
}

void ABAboutWindow::OpenHelpPage() {
  OpenAddress(ABSite::HelpAddress());
}

void ABAboutWindow::SendSupportEmail() {
  // The name the desktop shows for the program.
  const std::string name = QCoreApplication::applicationName().toStdString();
  OpenAddress(ABSite::SupportMailAddress(name, App().Version().Text()));
}

ABAboutWindow::ABAboutWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      LumoWindow(static_cast<QWidget&>(*this)) {
  setObjectName("AboutWindow");
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(284, 326);
  // Without a title: the box names the product itself.
  setWindowTitle(QString());

  mCanvas1 = new IconCanvas(this);
  mCanvas1->setObjectName("Canvas1");
  mCanvas1->setGeometry(110, 14, 64, 64);

  // The Part's sizes are points on a 72-dpi screen, so pixels here.
  mStaticText1 = new QLabel("Quillbrook", this);
  mStaticText1->setObjectName("StaticText1");
  mStaticText1->setGeometry(20, 85, 244, 20);
  mStaticText1->setAlignment(Qt::AlignCenter);
  QFont nameFont = mStaticText1->font();
  nameFont.setPixelSize(14);
  nameFont.setBold(true);
  mStaticText1->setFont(nameFont);

  mStaticText2 = new QLabel("2.0", this);
  mStaticText2->setObjectName("StaticText2");
  mStaticText2->setGeometry(20, 105, 244, 20);
  mStaticText2->setAlignment(Qt::AlignCenter);
  QFont versionFont = mStaticText2->font();
  versionFont.setPixelSize(10);
  mStaticText2->setFont(versionFont);

  mEditField1 = new QTextEdit(this);
  mEditField1->setObjectName("EditField1");
  mEditField1->setGeometry(0, 132, 284, 140);
  mEditField1->setReadOnly(true);
  mEditField1->setAcceptRichText(false);
  mEditField1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mEditField1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mEditField1->setFrameShape(QFrame::StyledPanel);
  QFont creditsFont(QStringLiteral("Helvetica"));
  creditsFont.setPixelSize(12);
  mEditField1->setFont(creditsFont);

  AddMenuHandler("FileClose", [this] {
    close();
    return true;
  });
  // Escape closes it, as it closes every box of this kind on the desktop.
  auto* escape = new QAction(this);
  escape->setObjectName("CloseOnEscape");
  escape->setShortcut(QKeySequence(Qt::Key_Escape));
  connect(escape, &QAction::triggered, this, &QWidget::close);
  addAction(escape);
  // No menu bar of its own: the items' shortcuts work while it is the only window shown.
  for (QAction* item : ABMenuBar::Instance().Items()) {
    if (!item->menu()) {
      addAction(item);
    }
  }
  // First placed in the middle of the screen, a little above centre.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect available = screen->availableGeometry();
    move(available.center().x() - width() / 2,
         available.top() + (available.height() - height()) / 3);
  }
  OpenWindow();
}

ABAboutWindow::~ABAboutWindow() = default;

void ABAboutWindow::SetLanguage(const LumoLanguage& language) {
  mStaticText2->setText(Text(language, "AboutVersion", {App().Version().Text()}));
  mEditField1->setPlainText(QString::fromStdString(language.AboutText()));
  BoldParagraphs(*mEditField1);
}

void ABAboutWindow::BoldParagraphs(QTextEdit& field) {
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  int paragraph = -1;
  bool inParagraph = false;
  for (QTextBlock block = field.document()->begin(); block.isValid(); block = block.next()) {
    if (block.text().trimmed().isEmpty()) {
      inParagraph = false;
      continue;
    }
    if (!inParagraph) {
      ++paragraph;
      inParagraph = true;
    }
    // A text with fewer paragraphs simply has fewer headings.
    if (std::find(std::begin(kBoldParagraphs), std::end(kBoldParagraphs), paragraph) ==
        std::end(kBoldParagraphs)) {
      continue;
    }
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(bold);
  }
}
