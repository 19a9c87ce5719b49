// CSysVarsEditor: the table of session variables with in-place editing and label drop-downs.
#include "SysVarsEditor.h"

#include "ui/framework/Colors.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TableWidget.h"
#include "ui/framework/WidgetStyle.h"

#include "foundation/Format.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"

#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {
// Cells take no icon of their own but keep their text clear of the edge.
QIcon BlankIcon()
{
    // A new QPixmap holds undefined pixels. Without the fill below, the icon could show up as a
    // stray dot.
    QPixmap pixmap(1, 1);
    pixmap.fill(Qt::transparent);
    return QIcon(pixmap);
}

// Prepares a value for its cell: doubled ampersands become single ones and one blank goes in
// front, so "A&&B" turns into " A&B". Code that reads the cell back has to trim it, as
// OnItemTextChanged does.
QString ShownText(const QString &text)
{
    QString shown = text;
    shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return QLatin1Char(' ') + shown;
}

// Measures the text with the pad appended, in the table's font. The pad itself is never shown; its
// zeros reserve width beyond the text, so a longer pad gives a wider column.
QSize HintFor(const QTableWidget *table, const QString &text, const QString &pad)
{
    const QFontMetrics metrics(table->font());
    return QSize(metrics.horizontalAdvance(text + pad), metrics.height());
}
} // namespace

// Builds the form, fills it and only then connects the signals, so the first fill reaches no slot.
// Later a mouse press goes from eventFilter to OnTableClicked, which may run the drop-down. A
// typed or chosen text raises itemChanged, and OnItemTextChanged stores it and performs the
// action.
CSysVarsEditor::CSysVarsEditor(QWidget *parent)
    : CDialog(parent)
{
    SetupUi();
    InitDialogAppearance(this);
    QHeaderView *header = tableWidget->horizontalHeader();
    header->setDefaultSectionSize(120);
    header->setMinimumSectionSize(32);
    header->setStretchLastSection(true);
    header->setSectionsMovable(true);
    header->setHighlightSections(false);
    header->setFixedHeight(GetLineHeight(FONT_APP) + 10);
    tableWidget->verticalHeader()->hide();
    tableWidget->verticalHeader()->setDefaultSectionSize(GetLineHeight(FONT_APP) + 5);
    tableWidget->setColumnHidden(COL_RANGE, true);
    tableWidget->setAlternatingRowColors(false);
    FillTable();
    // Sorting goes on after the fill and before the columns are measured.
    tableWidget->setSortingEnabled(true);
    tableWidget->sortByColumn(COL_NAME, Qt::AscendingOrder);
    tableWidget->resizeColumnsToContents();
    // Light text means a dark background. White text has lightness 255 and takes the white icon;
    // black text has 0 and takes the other one.
    const bool darkTheme = palette().color(QPalette::Text).lightness() > 99;
    setWindowIcon(GetIcon(darkTheme ? QStringLiteral("edit-mathematics-white.png")
                                    : QStringLiteral("edit-mathematics.png")));
    // Uses the column widths just computed, so it has to follow resizeColumnsToContents. Columns
    // adding up to 600 give a width of 660; the height stays as SetupUi set it.
    resize(int(header->length() * 1.1), height());
    CenterOnParent(this);
    connect(buttonBox, &QDialogButtonBox::clicked, this, &CSysVarsEditor::OnButtonCloseClicked);
    connect(tableWidget, &QTableWidget::itemChanged, this, &CSysVarsEditor::OnItemTextChanged);
    // Mouse events of a scroll area arrive at its viewport, so a filter on tableWidget itself
    // would not see the presses in the cells.
    tableWidget->viewport()->installEventFilter(this);
}

// Creates the widgets only; contents and signals follow in the constructor, which needs the
// pointers set here. The frames, the table and the button box are deleted with the dialog through
// their parents.
void CSysVarsEditor::SetupUi()
{
    setObjectName(QStringLiteral("VariableEditor"));
    setWindowTitle(tr("System Variables"));
    resize(742, 321);
    auto *grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    line = CreateSunkenLine(this, QStringLiteral("line"));
    grid->addWidget(line, 0, 0);
    frame2 = new QFrame(this);
    frame2->setObjectName(QStringLiteral("frame2"));
    auto *tableLayout = new QVBoxLayout(frame2);
    tableLayout->setSpacing(9);
    tableLayout->setContentsMargins(9, 8, 9, 9);
    tableWidget = new CTableWidget(frame2);
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    tableWidget->setColumnCount(COL_COUNT);
    tableWidget->setHorizontalHeaderLabels({tr("Name"), tr("Value"), tr("Range"), tr("Description")});
    tableWidget->setFrameShape(QFrame::Box);
    // With the table's own selection off, the mark on the clicked row comes from HighlightRow
    // alone.
    tableWidget->setSelectionMode(QAbstractItemView::NoSelection);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidget->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tableWidget->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    tableLayout->addWidget(tableWidget);
    grid->addWidget(frame2, 1, 0);
    line_2 = CreateSunkenLine(this, QStringLiteral("line_2"));
    grid->addWidget(line_2, 2, 0);
    frame1 = new QFrame(this);
    frame1->setObjectName(QStringLiteral("frame1"));
    auto *buttonLayout = new QVBoxLayout(frame1);
    buttonLayout->setSpacing(7);
    buttonLayout->setContentsMargins(11, 7, 11, 9);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Close, frame1);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonLayout->addWidget(buttonBox);
    grid->addWidget(frame1, 3, 0);
}

// Builds the rows in the order of the variable indexes and leaves the final order to sorting.
// While m_updating is set, OnItemTextChanged ignores the itemChanged signals of a refill.
void CSysVarsEditor::FillTable()
{
    m_updating = true;
    // On a sorting table setItem could move a row between two calls, and its remaining cells would
    // land in the row of another variable. Restoring the setting at the end sorts the table again.
    const bool sorting = tableWidget->isSortingEnabled();
    tableWidget->setSortingEnabled(false);
    tableWidget->setRowCount(kVariableCount);
    const QIcon blank = BlankIcon();
    const QBrush text = palette().brush(QPalette::Text);
    const QBrush base = palette().brush(QPalette::Base);
    // Captures the brushes by reference, so it is usable only inside this call. The explicit size
    // hint takes the place of the delegate's own measurement, which is why the pad has to leave
    // room for the icon.
    const auto makeItem = [&](const QString &shown, Qt::ItemFlags flags, const QString &pad) {
        auto *item = new QTableWidgetItem(shown);
        item->setFlags(flags);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        item->setForeground(text);
        item->setBackground(base);
        item->setSizeHint(HintFor(tableWidget, shown, pad));
        return item;
    };
    // Lacks ItemIsEditable; only value cells that are not selections add it, so a selection cannot
    // be typed over.
    const Qt::ItemFlags plain = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    for (int row = 0; row < kVariableCount; ++row) {
        const SYSVAR *entry = SysVar::Get(row);
        const bool selection = SysVar::IsSelection(entry);
        QTableWidgetItem *name = makeItem(QLatin1Char(' ') + QString::fromLatin1(entry->Name), plain,
                                          QStringLiteral("0000"));
        name->setIcon(blank);
        QTableWidgetItem *value = makeItem(ShownText(SysVar::GetValueText(entry)),
                                           selection ? plain : plain | Qt::ItemIsEditable, QStringLiteral("000000"));
        value->setIcon(selection ? GetIcon(QStringLiteral("menu-indicator-small.png")) : blank);
        // HighlightRow and OnTableClicked read this flag to recognise a drop-down cell without
        // looking up its variable.
        value->setData(Qt::UserRole, selection);
        QTableWidgetItem *range = makeItem(QLatin1Char(' ') + SysVar::GetRangeText(entry), plain,
                                           QStringLiteral("0000"));
        range->setIcon(blank);
        QTableWidgetItem *description = makeItem(QLatin1Char(' ') + QString::fromUtf8(entry->Description), plain,
                                                 QStringLiteral("0000"));
        // The table takes ownership of the items here and deletes them.
        tableWidget->setItem(row, COL_NAME, name);
        tableWidget->setItem(row, COL_VALUE, value);
        tableWidget->setItem(row, COL_RANGE, range);
        tableWidget->setItem(row, COL_DESCRIPTION, description);
    }
    tableWidget->resizeColumnToContents(COL_NAME);
    tableWidget->resizeColumnToContents(COL_VALUE);
    tableWidget->setSortingEnabled(sorting);
    m_updating = false;
}

// A text that differs from the old one raises itemChanged. OnMenuItemSelected relies on this to
// get its choice stored, while OnItemTextChanged sets m_updating around the call so that its own
// write does not come back to it.
void CSysVarsEditor::SetValueCell(int Row, const QString &ValueText, const QColor &Color)
{
    QTableWidgetItem *item = tableWidget->item(Row, COL_VALUE);
    if (!item)
        return;
    // The default colour has alpha 0 and leaves the text colour of the cell alone.
    if (Color.alpha() != 0)
        item->setForeground(Color);
    item->setText(ShownText(ValueText));
}

// Trims the cell text because FillTable puts a blank in front of the name. After sorting, row 0
// may show the variable with index 7; its name leads back to 7.
int CSysVarsEditor::GetRowVariable(int Row) const
{
    const QTableWidgetItem *item = tableWidget->item(Row, COL_NAME);
    const QString name = item ? item->text().trimmed() : QString();
    for (int i = 0; i < kVariableCount; ++i)
        if (name == QLatin1String(SysVars[i].Name))
            return i;
    return Row;
}

// Asks GetRowVariable for each row, since sorting breaks any fixed relation between row and index.
int CSysVarsEditor::FindRow(int VarIndex) const
{
    for (int row = 0; row < tableWidget->rowCount(); ++row)
        if (GetRowVariable(row) == VarIndex)
            return row;
    return -1;
}

// Repaints the whole table, so the formerly marked row needs no bookkeeping. A number that matches
// no row, such as -1, just removes the mark.
void CSysVarsEditor::HighlightRow(int Row)
{
    // Changing a colour or an icon raises itemChanged too. Without the flag, marking a row would
    // store values again and perform actions for them.
    m_updating = true;
    const QPalette pal = palette();
    const QIcon normalArrow = GetIcon(QStringLiteral("menu-indicator-small.png"));
    const QIcon whiteArrow = GetIcon(QStringLiteral("menu-indicator-small-white.png"));
    for (int row = 0; row < tableWidget->rowCount(); ++row) {
        const bool current = row == Row;
        for (int col = 0; col < COL_COUNT; ++col) {
            QTableWidgetItem *cell = tableWidget->item(row, col);
            if (!cell)
                continue;
            cell->setBackground(current ? GetColor(COLOR_HIGHLIGHT_DARK) : pal.color(QPalette::Base));
            cell->setForeground(current ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
            if (col == COL_VALUE && cell->data(Qt::UserRole).toBool())
                cell->setIcon(current ? whiteArrow : normalArrow);
        }
    }
    m_updating = false;
}

// Pos is in viewport coordinates, as itemAt and visualItemRect expect. A press beside the items
// clears m_currentItem but leaves the mark where it is. Any button marks a row; only the left one
// opens the drop-down.
void CSysVarsEditor::OnTableClicked(QPoint Pos, int Button)
{
    QTableWidgetItem *item = tableWidget->itemAt(Pos);
    m_currentItem = item;
    if (!item)
        return;
    HighlightRow(item->row());
    if (item->column() != COL_VALUE)
        return;
    const QRect cell = tableWidget->visualItemRect(item);
    // For a cell from x 100 with width 120, right() is 219 and the zone covers x 199 to 218.
    const QRect dropZone(cell.right() - 20, cell.top(), 20, cell.height());
    if (Button == Qt::LeftButton && dropZone.contains(Pos) && item->data(Qt::UserRole).toBool())
        OnDropDownMenuRequested(cell.translated(-1, 1), GetRowVariable(item->row()));
}

// exec blocks until the menu closes. A choice reaches OnMenuItemSelected while the menu still
// exists, so the unique_ptr can delete it on return. A variable without labels shows no menu.
void CSysVarsEditor::OnDropDownMenuRequested(QRect Rect, int ItemIndex)
{
    const QStringList labels = SysVar::GetSelectionLabels(SysVar::Get(ItemIndex));
    auto menu = std::make_unique<CPopupMenu>(QCursor::pos());
    menu->setMinimumWidth(Rect.width());
    // A single "&" would become a mnemonic mark in the menu, so the label "A&B" is passed as
    // "A&&B".
    for (QString label : labels)
        menu->addAction(label.replace(QLatin1Char('&'), QStringLiteral("&&")));
    connect(menu.get(), &QMenu::triggered, this, &CSysVarsEditor::OnMenuItemSelected);
    if (menu->actions().isEmpty())
        return;
    emit DropDownMenuShown(menu.get());
    menu->exec(tableWidget->viewport()->mapToGlobal(Rect.bottomLeft()));
}

// Only changes the cell; itemChanged then takes the choice to OnItemTextChanged. The text "A&&B"
// becomes " A&B" in the cell and is read as "A&B". Choosing the label already shown changes
// nothing, so no action is performed.
void CSysVarsEditor::OnMenuItemSelected(QAction *pAction)
{
    if (!pAction || !m_currentItem)
        return;
    // The action shows "&" doubled; the cell shows it once.
    SetValueCell(m_currentItem->row(), pAction->text(), palette().color(QPalette::HighlightedText));
}

void CSysVarsEditor::OnItemTextChanged(QTableWidgetItem *pItem)
{
    if (m_updating || !pItem || pItem->column() != COL_VALUE)
        return;
    const int row = pItem->row();
    const int index = GetRowVariable(row);
    SYSVAR *entry = SysVar::Get(index);
    if (!entry)
        return;
    // The trim also drops the blank added by ShownText.
    const QString text = Util::UnquoteText(pItem->text().trimmed());
    SysVar::SetValueText(entry, text, false);
    // Reads the value back, so the cell and the action both get the text in effect instead of the
    // typed one, also when the typed text was not accepted.
    const QString valueText = SysVar::GetValueText(entry);
    m_updating = true;
    SetValueCell(row, valueText);
    m_updating = false;
    GuiAction::Perform(ACTION_EDIT_SYS_VAR, QString::fromLatin1(entry->Name), valueText);
}

void CSysVarsEditor::OnButtonCloseClicked()
{
    close();
}

// Handles the press before the table does, then passes it on. The press is not consumed here, so
// the table's own handling, such as starting an edit, can still follow.
bool CSysVarsEditor::eventFilter(QObject *pSource, QEvent *pEvent)
{
    if (pSource == tableWidget->viewport() && pEvent->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(pEvent);
        OnTableClicked(mouse->position().toPoint(), int(mouse->button()));
    }
    return CDialog::eventFilter(pSource, pEvent);
}
