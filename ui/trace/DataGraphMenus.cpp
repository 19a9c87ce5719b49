// CDataGraphWindow: goto time and the context menus of the Setup, Graphs and Samples pages.
#include "ui/trace/DataGraphWindow.h"

#include "ui/trace/DataGraphSetupDataModel.h"

#include "foundation/Parse.h"
#include "script/ConsoleModel.h"
#include "script/GuiAction.h"
#include "ui/dialogs/InputDialog.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"

#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>

#include <cmath>

namespace {

// The last line of this text is a promise that ParseGotoTime keeps by scaling a bare number by
// 1e6; change the two together.
const char kGotoHelp[] = "Enter a (real) number followed by a time dimension.\n"
                         "Supported time dimensions are: s, ms and us.\n"
                         "When no dimension is given, second is assumed.";

// QMap::value gives a null pointer for an unknown name, and the goto dialog and the Graphs page
// use the result at once, so each name has to match a key of the map exactly.
QAction *Named(const QMap<QString, QAction *> &actions, const char *name)
{
    return actions.value(QLatin1String(name));
}

} // namespace

// --- Goto time ---------------------------------------------------------------------------------

bool CDataGraphWindow::ParseGotoTime(const QString &text, double *us, QString *error)
{
    // Only the trimmed copy is parsed; the error message quotes the text as it was typed.
    const QString t = text.trimmed();
    bool ok = false;
    // A bare number is seconds, as the dialog's help says.
    double value = t.toDouble(&ok) * 1e6;
    if (!ok)
        value = double(Util::ParseTime(t, &ok));
    // A negative number with a unit reads as 0: it is refused as well.
    if (ok && (t.startsWith(QLatin1Char('-')) || !std::isfinite(value)))
        ok = false;
    if (!ok) {
        if (error)
            *error = QStringLiteral("Goto Time: \"%1\" is not a time (a number of seconds, or a number followed "
                                    "by s, ms or us)")
                         .arg(text);
        return false;
    }
    // Both output pointers are optional; with us null the call merely checks the text.
    if (us)
        *us = value;
    return true;
}

void CDataGraphWindow::OnActionGotoTimeTriggered()
{
    // Declared outside the block so that the text outlives the dialog, which is destroyed before
    // the view moves.
    QString text;
    {
        CInputDialog dialog(this);
        dialog.setWindowTitle(QStringLiteral(" Goto Time"));
        dialog.labelText->setText(QStringLiteral("Time:"));
        dialog.editHelp->setPlainText(QString::fromLatin1(kGotoHelp));
        dialog.setWindowIcon(Named(actions, "actionDataGraphGotoTime")->icon());
        text = dialog.GetText();
    }
    // Empty text ends the action silently, without the console error that an unreadable time gets.
    if (text.isEmpty())
        return;
    double t = 0;
    QString error;
    // A typo keeps the view where it is instead of jumping to the start.
    if (!ParseGotoTime(text, &t, &error)) {
        CConsoleModel::PrintError(error);
        return;
    }
    GotoTime(t);
}

// Takes t in microseconds, the unit ParseGotoTime delivers. The sample list and its cursor row
// move to the index found for t, while the plot is centred on t itself.
void CDataGraphWindow::GotoTime(double t)
{
    const I64 i = GetSampleIndexAt(t);
    ScrollToSample(i);
    SetCursorRow(i);
    CentreOn(t, 0);
    // Keeps the requested time rather than that of sample i. A later change of the time scale
    // centres the plot on this value again.
    selectedTime = t;
}

// --- Context menus -----------------------------------------------------------------------------

void CDataGraphWindow::OnContextMenuRequested(QPoint Pos)
{
    // The page index selects both the menu and the meaning of Pos: page 0 hands it to the tree
    // view's indexAt, page 1 compares it with rectangles mapped to the window.
    switch (stackedWidget->currentIndex()) {
    case 0:
        OnContextMenuSetupRequested(Pos);
        break;
    case 2:
        OnContextMenuSamplesRequested(Pos);
        break;
    case 1: {
        // On the Graphs page no table is shown: Pos is in window coordinates.
        const QRect legend(frameLegend->mapTo(this, QPoint(0, 0)), frameLegend->size());
        // The legend is tested before the plot, so its menu wins where the two rectangles overlap.
        // A checked region tool suppresses the plot menu but not the legend menu.
        const QRect plotArea(canvas->mapTo(this, QPoint(0, 0)), canvas->size());
        if (frameLegend->isVisible() && legend.contains(Pos))
            OnContextMenuLegendRequested(Pos);
        else if (!Named(actions, "actionDataGraphZoomIntoRegion")->isChecked() && plotArea.contains(Pos))
            OnContextMenuPlotRequested(Pos);
        break;
    }
    default:
        break;
    }
}

void CDataGraphWindow::RunContextMenu(QMenu *pMenu)
{
    // An empty menu is not opened, and the flag below stays untouched then.
    if (!pMenu || pMenu->isEmpty())
        return;
    // The flag covers just the time the menu is up. The callers build their menus on the stack, so
    // Exec must not return before the menu has closed.
    isContextMenuOpen = 1;
    (void)CPopupMenu::Exec(pMenu, QCursor::pos());
    isContextMenuOpen = 0;
}

void CDataGraphWindow::OnContextMenuSetupRequested(QPoint Pos)
{
    if (!IsVisible() || !setupModel)
        return;
    // The row under the mouse becomes the one the entries act on.
    const QModelIndex at = setupView->indexAt(Pos);
    // A click outside the rows keeps the current row, and the entries then act on that one.
    if (at.isValid())
        setupView->setCurrentIndex(at);
    // Must follow the change of the current row, so that the actions are brought up to date for
    // the row the menu is about.
    UpdateActions();
    CPopupMenu menu(QCursor::pos());
    FillSetupMenu(&menu);
    RunContextMenu(&menu);
}

void CDataGraphWindow::FillSetupMenu(CPopupMenu *pMenu)
{
    // The view shows sorted and filtered rows, while the model counts expressions in its own
    // order, so the index is mapped back before its row is compared.
    const QModelIndex source = setupSortFilter->mapToSource(setupView->currentIndex());
    // Expressions are the first top-level rows of the model. With three of them, top-level rows 0
    // to 2 qualify; row 3, a child row or an invalid index does not.
    const bool onExpression = source.isValid() && !source.parent().isValid()
                           && source.row() < setupModel->GetExpressionCount();
    if (onExpression)
        pMenu->addAction(Named(actions, "actionDataGraphRemove"));
    AddMenuSeparator(pMenu);
    // On an expression the format menu is the one for the item; elsewhere the base class supplies
    // its own, and the explicit CWindow:: makes sure that version is called.
    if (onExpression)
        AddItemDisplayFormatMenu(QPoint(), pMenu);
    else
        CWindow::AddDisplayFormatMenu(QPoint(), pMenu);
    AddMenuSeparator(pMenu);
    // An id without a standard action is skipped rather than added as a null entry.
    for (int id : {334, 335})
        if (QAction *a = GetStandardAction(id))
            pMenu->addAction(a);
    AddMenuSeparator(pMenu);
    pMenu->addAction(Named(actions, "actionDataGraphReset"));
    // The filter bar toggle brings its own separator.
    AddFilterBarToggle(pMenu);
}

void CDataGraphWindow::OnContextMenuPlotRequested(QPoint)
{
    if (!IsVisible())
        return;
    CPopupMenu menu(QCursor::pos());
    FillPlotMenu(&menu);
    RunContextMenu(&menu);
    // Reached only after the menu has closed. Scrolling sets this flag, and it is cleared before
    // the repaint just as CentreOn does.
    skipScrollBarUpdate = 0;
    RepaintPlot();
}

void CDataGraphWindow::FillPlotMenu(CPopupMenu *pMenu)
{
    // These three submenus are rebuilt from the combo boxes for each menu, so their check marks
    // show the current choice.
    AddSamplingFreqMenu(pMenu);
    AddTimeScaleMenu(pMenu);
    AddClearEventMenu(pMenu);
    AddMenuSeparator(pMenu);
    pMenu->addAction(Named(actions, "actionDataGraphDrawPoints"));
    pMenu->addAction(Named(actions, "actionDataGraphGotoTime"));
    AddMenuSeparator(pMenu);
    pMenu->addAction(Named(actions, "actionDataGraphReset"));
    pMenu->addAction(Named(actions, "actionDataGraphExport"));
}

void CDataGraphWindow::OnContextMenuLegendRequested(QPoint)
{
    if (!IsVisible())
        return;
    CPopupMenu menu(QCursor::pos());
    FillLegendMenu(&menu);
    RunContextMenu(&menu);
}

void CDataGraphWindow::FillLegendMenu(CPopupMenu *pMenu)
{
    UpdateActions();   // Show names the active expression
    // The single-graph entry needs a valid series for the active expression; the entries below are
    // offered in either case.
    if (GetSeries(activeExpression).isValid)
        pMenu->addAction(Named(actions, "actionDataGraphShowGraph"));
    pMenu->addAction(Named(actions, "actionDataGraphShowAll"));
    pMenu->addAction(Named(actions, "actionDataGraphHideAll"));
    AddMenuSeparator(pMenu);
    pMenu->addAction(Named(actions, "actionDataGraphSetColor"));
    pMenu->addAction(Named(actions, "actionDataGraphResetColors"));
}

void CDataGraphWindow::OnContextMenuSamplesRequested(QPoint)
{
    if (!IsVisible())
        return;
    CPopupMenu menu(QCursor::pos());
    FillSamplesMenu(&menu);
    RunContextMenu(&menu);
}

void CDataGraphWindow::FillSamplesMenu(CPopupMenu *pMenu)
{
    // The same two action objects serve the plot menu as well, so a change to their text or state
    // shows in both places.
    pMenu->addAction(Named(actions, "actionDataGraphGotoTime"));
    pMenu->addAction(Named(actions, "actionDataGraphExport"));
}

// --- Submenus mirroring the tool-bar combo boxes ---------------------------------------------------

void CDataGraphWindow::AddComboMenu(QMenu *pMenu, const QString &title, QComboBox *box,
                                    void (CDataGraphWindow::*onTriggered)(QAction *))
{
    // The submenu is a child of pMenu and its actions are children of the submenu, so all of them
    // go away with the context menu, and the connections with them.
    auto *sub = new QMenu(title, pMenu);
    for (int i = 0; i < box->count(); i++) {
        QAction *a = sub->addAction(box->itemText(i));
        a->setCheckable(true);
        a->setChecked(i == box->currentIndex());
        // The handler receives the action, not the index, and finds the entry again by its text.
        // Two entries with equal text would therefore both select the first.
        connect(a, &QAction::triggered, this, [this, a, onTriggered] { (this->*onTriggered)(a); });
    }
    pMenu->addMenu(sub);
}

void CDataGraphWindow::AddSamplingFreqMenu(QMenu *pMenu)
{
    AddComboMenu(pMenu, QStringLiteral("Sampling Freq."), comboBoxSampleRate,
                 &CDataGraphWindow::OnSamplingFreqMenuActionTriggered);
}

void CDataGraphWindow::AddTimeScaleMenu(QMenu *pMenu)
{
    AddComboMenu(pMenu, QStringLiteral("Time Scale"), comboBoxTimeScale,
                 &CDataGraphWindow::OnTimeScaleMenuActionTriggered);
}

void CDataGraphWindow::AddClearEventMenu(QMenu *pMenu)
{
    AddComboMenu(pMenu, QStringLiteral("Clear Event"), comboBoxClearEvent,
                 &CDataGraphWindow::OnClearEventMenuActionTriggered);
}

void CDataGraphWindow::OnSamplingFreqMenuActionTriggered(QAction *pAction)
{
    // findText yields -1 for a text the box does not hold, and a null action is mapped to the same
    // value, so one test below covers both.
    const int i = pAction ? comboBoxSampleRate->findText(pAction->text(), Qt::MatchExactly | Qt::MatchCaseSensitive) : -1;
    // The rate's box reacts to the user's choice only; choosing the rate in
    // use again would restart the sampling and drop the data for nothing.
    if (i < 0 || i == comboBoxSampleRate->currentIndex())
        return;
    comboBoxSampleRate->setCurrentIndex(i);
    // Called explicitly because setting the index from code does not count as a user's choice;
    // without it the box would show the new rate and nothing would apply it.
    OnComboBoxSamplingRateValueChanged(i);
}

void CDataGraphWindow::OnTimeScaleMenuActionTriggered(QAction *pAction)
{
    // Unlike the sampling rate, setting the index is enough here, as it is in StepTimeScale.
    // Picking the entry already in use is harmless, since Qt reports no index change for it.
    const int i = pAction ? comboBoxTimeScale->findText(pAction->text(), Qt::MatchExactly | Qt::MatchCaseSensitive) : -1;
    if (i >= 0)
        comboBoxTimeScale->setCurrentIndex(i);
}

void CDataGraphWindow::OnClearEventMenuActionTriggered(QAction *pAction)
{
    // Matched by exact, case-sensitive text like the other two; a text not found leaves the box as
    // it is.
    const int i = pAction ? comboBoxClearEvent->findText(pAction->text(), Qt::MatchExactly | Qt::MatchCaseSensitive) : -1;
    if (i >= 0)
        comboBoxClearEvent->setCurrentIndex(i);
}
