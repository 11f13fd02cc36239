#pragma once

#include <QColor>

class QPalette;

// Text colours of the two lists that stay readable (WCAG AA, 4.5:1) on the palette's rows.
namespace ABListColours {

// The WCAG contrast ratio of two colours, from 1 to 21.
double ContrastRatio(const QColor& first, const QColor& second);
// Darkens the highlight (or lightens it on a dark theme) until its highlighted text reads.
void MakeSelectionReadable(QPalette& palette);
// The field names' grey: lighter than the text, still readable on the base.
QColor SecondaryText(const QPalette& palette);

}  // namespace ABListColours
