/*
 * Tests the About box: its fixed layout and drawn icon, its credits in each language with certain
 * paragraphs bold, and that only one box exists and closes on Ctrl+W or Escape. Two local helpers
 * compute expected results on their own: Paragraphs splits a credits text at blank lines, and
 * BoldParagraphs reads which blocks of a QTextEdit are bold. The fixture's Show opens the box
 * through the same menu command a user picks, and the later tests reuse it.
 */
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <sstream>

#include "PrefsFixture.h"
#include "app/ABApp.h"
#include "app/LumoLanguage.h"
#include "ui/app/ABAboutWindow.h"
#include "ui/app/ABMenuBar.h"
#include "ui_support/GuiTestSupport.h"

namespace {

// The paragraphs of a credits text: runs of lines that are not blank.
QStringList Paragraphs(const std::string& text) {
  QStringList paragraphs;
  bool inParagraph = false;
  for (const QString& line : QString::fromStdString(text).split('\n')) {
    // A line of only spaces also ends a paragraph, and several blank lines in a row never make an
    // empty paragraph, so "a\n\n  \nb" gives two paragraphs.
    if (line.trimmed().isEmpty()) {
      inParagraph = false;
      continue;
    }
    if (inParagraph) {
      // Lines are joined with '\n', the same way BoldParagraphs joins blocks, so a paragraph of
      // several lines compares equal to its bold stretch.
      paragraphs.back() += '\n' + line;
    } else {
      paragraphs << line;
    }
    inParagraph = true;
  }
  return paragraphs;
}

// The text of the field's bold stretches, one entry per stretch of consecutive bold blocks; fails
// when a block is only partly bold.
QStringList BoldParagraphs(const QTextEdit& field) {
  QStringList bold;
  bool previousBold = false;
  for (QTextBlock block = field.document()->begin(); block.isValid(); block = block.next()) {
    int boldChars = 0;
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
      // Any weight at or above QFont::Bold counts, so heavier weights are taken as bold too.
      if (fragment.fragment().charFormat().fontWeight() >= QFont::Bold) {
        boldChars += fragment.fragment().length();
      }
    }
    // block.length() counts the block's separator, so a fully bold block "abc" has length 4 and 3
    // bold characters. Any count between 0 and that means the block is only partly bold.
    EXPECT_TRUE(boldChars == 0 || boldChars == block.length() - 1) << block.text().toStdString();
    const bool isBold = boldChars > 0;
    // Consecutive bold blocks merge into one entry. An empty block between paragraphs has no bold
    // characters, so it ends the stretch.
    if (isBold && previousBold) {
      bold.back() += '\n' + block.text();
    } else if (isBold) {
      bold << block.text();
    }
    previousBold = isBold;
  }
  return bold;
}

class AboutWindowTest : public PrefsFixture {
 protected:
  // Opens the box through the menu command rather than by building the window, then activates it
  // before its controls are read.
  ABAboutWindow& Show() {
    EXPECT_TRUE(ABMenuBar::Instance().Dispatch("HelpAboutQuillbrook"));
    ABAboutWindow* window = ABAboutWindow::Instance();
    EXPECT_NE(window, nullptr);
    Activate(*window);
    return *window;
  }
};

TEST_F(AboutWindowTest, shouldShowTheIconNameAndVersionInTheirPlaces) {
  ABAboutWindow& window = Show();
  EXPECT_EQ(window.size(), QSize(284, 326));
  // Equal minimum and maximum sizes mean the box cannot be resized.
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  EXPECT_TRUE(window.windowTitle().isEmpty());
  auto& canvas = Control<QWidget>(window, "Canvas1");
  auto& name = Control<QLabel>(window, "StaticText1");
  auto& version = Control<QLabel>(window, "StaticText2");
  auto& credits = Control<QTextEdit>(window, "EditField1");
  EXPECT_EQ(canvas.geometry(), QRect(110, 14, 64, 64));
  EXPECT_EQ(name.geometry(), QRect(20, 85, 244, 20));
  EXPECT_EQ(version.geometry(), QRect(20, 105, 244, 20));
  EXPECT_EQ(credits.geometry(), QRect(0, 132, 284, 140));
  EXPECT_EQ(name.text(), "Quillbrook");
  EXPECT_TRUE(name.font().bold());
  EXPECT_TRUE(name.alignment() & Qt::AlignHCenter);
  EXPECT_EQ(version.text(), QString::fromStdString(
                                App().Language()->Text("AboutVersion", {App().Version().Text()})));
  // Also checks that the version string itself appears, so a translation that drops the argument
  // fails even when Text and the label agree.
  EXPECT_TRUE(version.text().contains(QString::fromStdString(App().Version().Text())));
  EXPECT_TRUE(credits.isReadOnly());
  EXPECT_EQ(credits.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

  // The icon is drawn: its middle is opaque, and it is not one flat colour.
  const QImage icon = canvas.grab().toImage();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(qAlpha(icon.pixel(icon.width() / 2, icon.height() / 2)), 255);
  QSet<QRgb> colours;
  // Sampling every fourth pixel in each direction keeps the set small. More than three colours
  // shows the canvas holds a picture and not a flat fill.
  for (int y = 0; y < icon.height(); y += 4) {
    for (int x = 0; x < icon.width(); x += 4) {
      colours.insert(icon.pixel(x, y));
    }
  }
  EXPECT_GT(colours.size(), 3);
}

TEST_F(AboutWindowTest, shouldShowEachLanguagesCreditsWithParagraphsTwoFourSixAndEightBold) {
  ABAboutWindow& window = Show();
  auto& version = Control<QLabel>(window, "StaticText2");
  auto& credits = Control<QTextEdit>(window, "EditField1");
  QStringList versions;
  // The open box follows every switch at once.
  for (const char* identifier : {"nl", "fr", "en"}) {
    SCOPED_TRACE(identifier);
    guitest::SwitchLanguage(identifier);
    const LumoLanguage& language = *App().Language();
    EXPECT_EQ(credits.toPlainText(), QString::fromStdString(language.AboutText()));
    EXPECT_EQ(version.text(),
              QString::fromStdString(language.Text("AboutVersion", {App().Version().Text()})));
    versions << version.text();
    // The indices are counted from zero, so entries 2, 4, 6 and 8 are the third, fifth, seventh
    // and ninth paragraphs. That is why at least nine are required.
    const QStringList paragraphs = Paragraphs(language.AboutText());
    ASSERT_GE(paragraphs.size(), 9);
    EXPECT_EQ(BoldParagraphs(credits),
              QStringList({paragraphs[2], paragraphs[4], paragraphs[6], paragraphs[8]}));
  }
  // Entry 0 is Dutch and entry 2 is English. A difference shows the label was translated again on
  // the switch and not left as it was.
  EXPECT_NE(versions[0], versions[2]);
}

TEST_F(AboutWindowTest, shouldBoldOnlyTheParagraphsThatAShortCreditsTextHas) {
  struct Case {
    const char* text;
    QStringList bold;
  };
  // Worked cases: "Intro", "More", "Heading", "Body" have "Heading" at index 2 and nothing at 4.
  // The last text's paragraphs are "a\nb", c, d, ... k, so indices 2, 4, 6 and 8 give d, f, h and
  // j.
  const Case cases[] = {
      {"", {}},
      {"Intro\n\nMore\n\nHeading\n\nBody", {"Heading"}},
      {"Intro\n\n\n  \nMore\nstill more\n\nTwo lines\nof heading\n", {"Two lines\nof heading"}},
      {"a\nb\n\nc\n\nd\n\ne\n\nf\n\ng\n\nh\n\ni\n\nj\n\nk", {"d", "f", "h", "j"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QTextEdit field;
    field.setPlainText(c.text);
    // The window's static BoldParagraphs is the code under test, run on a bare field. The local
    // helper of the same name reads the result.
    ABAboutWindow::BoldParagraphs(field);
    // Bolding may change only the formatting, never the text.
    EXPECT_EQ(field.toPlainText(), c.text);
    EXPECT_EQ(BoldParagraphs(field), c.bold);
  }
}

TEST_F(AboutWindowTest, shouldShowOneAboutBoxAndBringItForward) {
  // A QPointer turns null once the widget is deleted, which the waits below rely on.
  QPointer<QWidget> first = &Show();
  QWidget* document = mApplication.NewMapping();
  Activate(*document);
  EXPECT_TRUE(ABMenuBar::Instance().Dispatch("HelpAboutQuillbrook"));
  // A second dispatch, made while a document window is active, brings back the same box and
  // creates no new one.
  EXPECT_EQ(ABAboutWindow::Instance(), first.data());
  EXPECT_TRUE(QTest::qWaitForWindowActive(first.data()));
  EXPECT_EQ(CountWindows("AboutWindow"), 1);

  // Ctrl+W closes the box in front and not the document behind it.
  QTest::keyClick(first.data(), Qt::Key_W, Qt::ControlModifier);
  // Waits for the box to be destroyed, not just hidden, because QPointer turns null only on
  // deletion.
  EXPECT_TRUE(QTest::qWaitFor([&first] { return first.isNull(); }));
  EXPECT_TRUE(document->isVisible());
  EXPECT_EQ(ABAboutWindow::Instance(), nullptr);
}

TEST_F(AboutWindowTest, shouldCloseOnEscape) {
  QPointer<QWidget> box = &Show();
  Activate(*box);
  QTest::keyClick(box.data(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&box] { return box.isNull(); }));
  // After closing, Instance gives null, so the next Show creates a new box.
  EXPECT_EQ(ABAboutWindow::Instance(), nullptr);
}

}  // namespace
