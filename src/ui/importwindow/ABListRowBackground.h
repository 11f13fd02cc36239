#pragma once

class QPainter;
class QStyleOptionViewItem;

// Paints a list row's background as the platform does (selection and hover included), without
// its text or focus frame, so that both lists' delegates draw their cells over the same row.
void DrawListRowBackground(QPainter& painter, const QStyleOptionViewItem& option);
