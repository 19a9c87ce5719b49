// CSourceWindow: the document tab bar's look and upkeep, the observation-point history, the saved documents.
#include "ui/code/SourceWindow.h"

#include "ui/framework/Colors.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/WidgetStyle.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace {

// Keeps the strip of document tabs readable, walks the list of visited places and carries the open
// documents over a program reload. UpdateDocTabBar first brings the current tab into sight, then
// chooses one of the two style sheets here by focus. Visited places go to the end of m_history;
// stepping moves m_historyIndex round that list and shows the point it lands on. SaveState has to
// run before RestoreState, which clears the window and reopens the documents from m_savedState.
const char *const kTabStyleFocused =
    "QTabWidget::tab-bar{left:0px}QTabBar{qproperty-drawBase:0}QTabBar::close-button {subcontrol-position:right}"
    "QTabBar::close-button:selected {image: url(:/Resources/Icons/titlebar-close-icon-white.png); icon-size:10px}"
    "QTabBar::close-button:!selected {image: url(:/Resources/Icons/titlebar-close-icon.png); icon-size:10px}"
    "QTabBar::close-button:hover {image: url(:/Resources/Icons/titlebar-close-icon-red.png); icon-size:10px}"
    "QTabBar::tab {margin-left:0px; margin-right:-6px}QTabBar::tab {padding-top:2px}"
    "QTabBar::tab {padding-bottom:2px}QTabBar::tab {padding-left:12px}QTabBar::tab {padding-right:12px}"
    "QTabBar::tab:selected {color:white}QTabBar::tab:selected {font-weight: bold}QTabBar::tab:selected {min-width:";
// Follows the pixel number that UpdateDocTabBarHighlights puts after kTabStyleFocused; that text
// stops inside the min-width rule, so neither half works as a sheet alone.
const char *const kTabStyleFocusedEnd = "px}QTabBar::scroller {width: 0px}";

const char *const kTabStyleUnfocused =
    "QTabWidget::tab-bar{left:0px}QTabBar{qproperty-drawBase:0}QTabBar::close-button {subcontrol-position:right}"
    "QTabBar::close-button {image: url(:/Resources/Icons/titlebar-close-icon.png); icon-size:10px}"
    "QTabBar::close-button:hover {image: url(:/Resources/Icons/titlebar-close-icon-red.png); icon-size:10px}"
    "QTabBar::tab {margin-left:0px; margin-right:-6px}QTabBar::tab {padding-top:2px}"
    "QTabBar::tab {padding-bottom:2px}QTabBar::tab {padding-left:12px}QTabBar::tab {padding-right:12px}"
    "QTabBar::scroller {width: 0px}";

} // namespace

void CSourceWindow::InitTabBarDropDownButton()
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/Resources/Icons/arrow-down.png"), QSize(16, 16), QIcon::Active, QIcon::Off);
    icon.addFile(QStringLiteral(":/Resources/Icons/arrow-down-disabled.png"), QSize(16, 16), QIcon::Normal, QIcon::Off);
    if (icon.availableSizes().isEmpty())
        icon = GetIcon(QStringLiteral("arrow-down.png"));
    m_tabDropDown->setIcon(icon);
    m_tabDropDown->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_tabDropDown->setAutoFillBackground(true);
    m_tabDropDown->setStyleSheet(QStringLiteral("border:-1px; margin-right:-1px; margin-top:0px;background:transparent"));
    m_tabDropDown->setAutoRaise(true);
}

void CSourceWindow::UpdateDocTabBar()
{
    if (m_tabWidget->count() == 0)
        return;
    // The current tab is kept in sight: beyond the free width it changes
    // places with the first tab.
    QTabBar *bar = GetTabBar();
    const int current = m_tabWidget->currentIndex();
    // A tab whose right edge lies at 340 in a bar 300 wide moves to the front. Tab 0 is left out,
    // having no place further forward to go.
    if (current > 0 && bar->tabRect(current).right() > bar->width()) {
        SwapTabWithFirst(current);
        m_tabWidget->setCurrentIndex(0);
    }
    UpdateDocTabBarHighlights();
    UpdateDocTabBarTexts();
}

void CSourceWindow::UpdateDocTabBarHighlights()
{
    QTabBar *bar = GetTabBar();
    QPalette palette = bar->palette();
    if (HasFocus() && m_tabWidget->count() > 0) {
        QFont bold = m_tabWidget->font();
        bold.setWeight(QFont::Bold);
        // Measured in bold because the selected tab is drawn bold: a name 80 pixels wide gives a
        // min-width of 106px.
        const int w = QFontMetrics(bold).horizontalAdvance(m_tabWidget->tabText(m_tabWidget->currentIndex()));
        SetStyleSheetText(m_tabWidget, QLatin1String(kTabStyleFocused) + QString::number(w + 26)
                                           + QLatin1String(kTabStyleFocusedEnd));
        palette.setColor(QPalette::Base, GetColor(COLOR_HIGHLIGHT_DARK));
    } else {
        SetStyleSheetText(m_tabWidget, QLatin1String(kTabStyleUnfocused));
        palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
    }
    bar->setPalette(palette);
}

// Exchanges two pages by taking both out and putting them back. Page widgets survive removeTab, so
// the DocumentKey property that ties a page to its document moves with it.
void CSourceWindow::SwapTabWithFirst(int Index)
{
    if (Index < 1 || Index >= m_tabWidget->count())
        return;
    QWidget *page = m_tabWidget->widget(Index);
    QWidget *first = m_tabWidget->widget(0);
    const QString text = m_tabWidget->tabText(Index);
    const QString firstText = m_tabWidget->tabText(0);
    m_tabWidget->setUpdatesEnabled(false);
    const bool blocked = m_tabWidget->blockSignals(true);
    // The higher index goes first, or removing tab 0 would shift it. With A B C D and Index 2, the
    // removals leave B D, and the inserts give C B D and then C B A D.
    m_tabWidget->removeTab(Index);
    m_tabWidget->removeTab(0);
    m_tabWidget->insertTab(0, page, QIcon(), text);
    m_tabWidget->insertTab(Index, first, QIcon(), firstText);
    m_tabWidget->setTabToolTip(0, page->objectName());
    m_tabWidget->setTabToolTip(Index, first->objectName());
    m_tabWidget->blockSignals(blocked);
    m_tabWidget->setUpdatesEnabled(true);
}

// --- Observation points ----------------------------------------------------------------

void CSourceWindow::AddObsvPoint(const OBSV_POINT &Point)
{
    // Only the newest entry is compared, by file and line: a second visit to the same line keeps
    // the first entry with its scroll values. The index jumps to the end even after steps back, so
    // with A B C and the index on A, adding D makes C the previous point.
    const bool sameLine = !m_history.isEmpty() && m_history.last().Loc.File == Point.Loc.File
                          && m_history.last().Loc.Line == Point.Loc.Line;
    if (!sameLine)
        m_history.append(Point);
    m_historyIndex = int(m_history.size()) - 1;
}

void CSourceWindow::OnActionViewNextObsvPointTriggered()
{
    SelectNextObsvPoint();
}

void CSourceWindow::OnActionViewPrevObsvPointTriggered()
{
    SelectPrevObsvPoint();
}

void CSourceWindow::SelectNextObsvPoint()
{
    const int count = int(m_history.size());
    // Steps past the end wrap round: with three points, index 2 becomes 3 and then 0. An empty
    // history passes a default point.
    if (++m_historyIndex >= count)
        m_historyIndex = 0;
    SelectObsvPoint(m_historyIndex < count ? m_history.at(m_historyIndex) : OBSV_POINT());
}

void CSourceWindow::SelectPrevObsvPoint()
{
    const int count = int(m_history.size());
    if (--m_historyIndex < 0)
        m_historyIndex = count - 1;
    SelectObsvPoint(m_historyIndex >= 0 && m_historyIndex < count ? m_history.at(m_historyIndex) : OBSV_POINT());
}

void CSourceWindow::SelectObsvPoint(const OBSV_POINT &Point)
{
    // The location comes first because it may switch documents and scrolls to its line; the stored
    // bar values then put the view back as it was.
    SelectLocation(Point.Loc, true);
    m_hBar->setValue(Point.HScroll);
    m_vBar->setValue(Point.VScroll);
}

// --- Saved state around a program reload -------------------------------------------------

void CSourceWindow::SaveState()
{
    if (!m_tabWidget)
        return;
    // The record of the shown document is otherwise brought up to date when it is left, so the
    // live cursor and scroll values are copied in before the loop reads the records.
    if (SRC_FILE_INFO *active = ActiveRecord()) {
        active->CursorPos = m_editor->GetCursorTextPos();
        active->SliderPos = m_vBar ? m_vBar->value() : 0;
    }
    m_savedTabIndex = m_tabWidget->currentIndex();
    m_savedCurrentPath = GetTabFile(m_savedTabIndex).FilePath;
    m_savedState.clear();
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        const SRC_FILE_INFO &record = GetTabFile(i);
        if (record.FilePath.isEmpty())
            continue;
        SRC_FILE_INFO saved;
        saved.FilePath = record.FilePath;
        saved.SliderPos = record.SliderPos;
        saved.CursorPos = record.CursorPos;
        m_savedState << saved;
    }
}

void CSourceWindow::RestoreState()
{
    Clear();
    // Every new tab goes in front: opened from the last, they come back in order.
    for (auto it = m_savedState.crbegin(); it != m_savedState.crend(); ++it)
        Open(it->FilePath, false, it->SliderPos, it->CursorPos);
    // Edited documents stayed open through the reload, so the tab order may
    // differ from the saved one: the saved current document is found by path.
    const int current = GetTabNumber(m_savedCurrentPath);
    // Open may have resolved the file to another path; then the old tab index serves, if it still
    // exists.
    if (current >= 0)
        m_tabWidget->setCurrentIndex(current);
    else if (m_savedTabIndex >= 0 && m_savedTabIndex < m_tabWidget->count())
        m_tabWidget->setCurrentIndex(m_savedTabIndex);
}
