// CDataGraphWindow: the value label boxes and curve indicators the plot draws at the mouse time; none are shown yet.
#include "ui/trace/DataGraphWindow.h"

void CDataGraphWindow::BuildValueLabels() {}

void CDataGraphWindow::LayoutValueLabels() {}

void CDataGraphWindow::PaintValueLabels(QPainter &) {}

QRect CDataGraphWindow::GetIndicatorRect(int) { return QRect(); }
