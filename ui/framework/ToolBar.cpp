// CToolBar: a toolbar of the main window that closes through a command and keeps its place as a state text.
#include "ui/framework/ToolBar.h"

#include "ui/framework/StateText_p.h"

#include "foundation/Format.h"
#include "script/GuiAction.h"

#include <QCloseEvent>
#include <QMainWindow>

#include <algorithm>
#include <set>

namespace {

// Key texts of the state values, in index order; saved in project user files.
const char *const kStateKeys[CToolBar::STATE_NUM_KEYS] = {"OpenToolbar", "Floating", "x", "y"};

// Turns one value of a state text into the integer that is stored. The title becomes the same kind
// of hash that SetStateText takes of its own title, so the two compare as integers. "Floating"
// maps to 22 or 4, both non-zero, which keeps 0 free to mean that no text set it; text that is no
// number counts as docked.
I32 ItemValue(int key, const QString &text)
{
    switch (key) {
    case CToolBar::STATE_OPEN_TOOLBAR:
        return I32(Util::Hash32(text));
    case CToolBar::STATE_FLOATING:
        return text.toInt() != 0 ? CToolBar::STATE_FLOATING_YES : CToolBar::STATE_FLOATING_NO;
    default:
        return text.toInt();  // 0 when it is no decimal number
    }
}

} // namespace

CToolBar::CToolBar(QWidget *pParent)
    : QToolBar(pParent)
{
}

CToolBar::CToolBar(const QString &Title, QWidget *pParent)
    : QToolBar(Title, pParent)
{
}

// Null when the parent is no QMainWindow; GetAllToolbars accepts that and gives an empty list.
QMainWindow *CToolBar::MainWindow() const
{
    return qobject_cast<QMainWindow *>(parentWidget());
}

QList<CToolBar *> CToolBar::GetAllToolbars(const QMainWindow *pMainWindow)
{
    return pMainWindow ? pMainWindow->findChildren<CToolBar *>(Qt::FindDirectChildrenOnly) : QList<CToolBar *>();
}

int CToolBar::GetRowIndex(const QMainWindow *pMainWindow, int Y)
{
    // The set sorts the positions and drops duplicates, so toolbars sharing a row count once:
    // visible ones at y 0, 0 and 26 give {0, 26}, and Y = 26 is row 1.
    std::set<int> rows;
    for (const CToolBar *bar : GetAllToolbars(pMainWindow))
        if (bar->isVisible())
            rows.insert(bar->pos().y());
    return StateText::IndexIn(rows, Y);
}

int CToolBar::GetColumnIndex(const QMainWindow *pMainWindow, int X, int RowY)
{
    std::set<int> columns;
    for (const CToolBar *bar : GetAllToolbars(pMainWindow))
        if (bar->isVisible() && (RowY == -1 || bar->pos().y() == RowY))
            columns.insert(bar->pos().x());
    return StateText::IndexIn(columns, X);
}

I32 CToolBar::GetStoredState(int Key) const
{
    return Key >= 0 && Key < STATE_NUM_KEYS ? m_state[Key] : 0;
}

void CToolBar::GetStateText(QString &Text)
{
    const bool floating = isFloating();
    const QPoint at = pos();
    // Docked positions are written as ranks among the visible toolbars, floating ones as pixels.
    const int x = floating ? at.x() : GetColumnIndex(MainWindow(), at.x(), at.y());
    const int y = floating ? at.y() : GetRowIndex(MainWindow(), at.y());
    // One arg call with all eight texts replaces the markers in a single pass, so a "%1" inside a
    // title stays as it is.
    Text = QStringLiteral("%1=%2, %3=%4, %5=%6, %7=%8")
               .arg(QLatin1String(kStateKeys[STATE_OPEN_TOOLBAR]), Util::QuoteText(windowTitle()),
                    QLatin1String(kStateKeys[STATE_FLOATING]), floating ? QStringLiteral("1") : QStringLiteral("0"),
                    QLatin1String(kStateKeys[STATE_X]), QString::number(x), QLatin1String(kStateKeys[STATE_Y]),
                    QString::number(y));
}

bool CToolBar::SetStateText(QString Text)
{
    return StateText::Apply(Text, kStateKeys, STATE_NUM_KEYS, Util::Hash32(Util::UnquoteText(windowTitle())), ItemValue,
                            m_state);
}

void CToolBar::ClearStoredState()
{
    std::fill(std::begin(m_state), std::end(m_state), 0);
}

// Ignoring the event makes QWidget::close return false and leaves the visibility to the command,
// which learns from the title which toolbar is meant.
void CToolBar::closeEvent(QCloseEvent *event)
{
    // The toolbar never closes itself: the command hides it.
    event->ignore();
    (void)GuiAction::Perform(ACTION_TOOLBAR_CLOSE, windowTitle());
    event->ignore();
}
