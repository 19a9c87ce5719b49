// Small painting and input routines of the table, tree, code and graph windows.
#pragma once

#include "foundation/Types.h"

#include <QBrush>
#include <QRect>
#include <QString>

class QObject;
class QPainter;
class QWheelEvent;

// All functions: thread GUI.

// Gradient of a bar inside a cell: base colour up to `offset`, the progress
// colour over `fraction` of the rest, then the remaining colour. -1 selects
// COLOR_PROGRESS_BAR_PROGRESS, COLOR_PROGRESS_BAR_REMAINING and the palette
// Base colour.
QBrush GetProgressBarBrush(int offset, int width, float fraction, int progressColor = -1,
                           int remainingColor = -1, int baseColor = -1);
// The plus/minus box of a tree branch.
void DrawExpandBox(const QRect &rect, QPainter *painter, bool expanded);
// Right-aligned at rect's right edge, groups of three digits half a
// character apart (execution counters).
void DrawGroupedNumber(U64 value, QPainter *painter, const QRect &rect, int charWidth, bool bold);
// "Ctrl+Shift+Alt+F5": the key's portable text with modifier prefixes.
QString GetShortcutText(int key, int modifiers);
// Passes a wheel event on; deltas below one notch add up to single steps
// of +1 or -1. Null arguments are ignored.
void ForwardWheelEvent(QWheelEvent *event, QObject *target);
// Forgets the partial wheel sum that ForwardWheelEvent shares across targets.
void ResetWheelForwarding();
