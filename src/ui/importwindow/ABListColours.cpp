/*
 * Computes the WCAG relative luminance of sRGB colours and the contrast ratio between two of them,
 * then uses that ratio to adjust palette colours. MakeSelectionReadable moves each group's
 * highlight towards black or white in 10% steps until the highlighted text reaches 4.5:1.
 * SecondaryText looks for the palest mix of text and base that still reaches 4.5:1 on the base.
 */
#include "ui/importwindow/ABListColours.h"

#include <QPalette>
#include <cmath>

namespace {

// The WCAG AA threshold for normal text; both adjustments stop as soon as a ratio reaches it.
constexpr double kReadable = 4.5;

double Channel(double value) {
  // Linearises one sRGB channel in 0..1: small values are a straight division, and the rest follow
  // the 2.4 power curve.
  return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour) {
  return 0.2126 * Channel(colour.redF()) + 0.7152 * Channel(colour.greenF()) +
         0.0722 * Channel(colour.blueF());
}

QColor Mix(const QColor& from, const QColor& to, double share) {
  return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * share),
                          static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * share),
                          static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * share));
}

}  // namespace

double ABListColours::ContrastRatio(const QColor& first, const QColor& second) {
  const double a = Luminance(first);
  const double b = Luminance(second);
  // Brighter over darker, each offset by 0.05, so argument order doesn't matter; for example,
  // white (1) on black (0) gives 1.05 / 0.05 = 21.
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

void ABListColours::MakeSelectionReadable(QPalette& palette) {
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    const QColor text = palette.color(group, QPalette::HighlightedText);
    QColor highlight = palette.color(group, QPalette::Highlight);
    // Towards black under light text, towards white under dark text.
    const QColor away = Luminance(text) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
    // Each step closes 10% of the remaining gap, so 20 steps leave about 0.9^20 ≈ 12% of it; if
    // the ratio is still short after that, the last mix is kept anyway.
    for (int step = 0; step < 20 && ContrastRatio(text, highlight) < kReadable; ++step) {
      highlight = Mix(highlight, away, 0.1);
    }
    palette.setColor(group, QPalette::Highlight, highlight);
  }
}

QColor ABListColours::SecondaryText(const QPalette& palette) {
  const QColor text = palette.color(QPalette::Text);
  const QColor base = palette.color(QPalette::Base);
  // Halfway to the base, then back towards the text until it reads.
  for (double share = 0.5; share > 0.0; share -= 0.05) {
    // Shares run 0.5, 0.45, … towards zero, so the first grey that passes is the palest readable
    // one.
    const QColor grey = Mix(text, base, share);
    if (ContrastRatio(grey, base) >= kReadable) {
      return grey;
    }
  }
  // No mix reached the threshold, so the plain text colour is used.
  return text;
}
