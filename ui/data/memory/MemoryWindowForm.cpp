// CMemoryWindowForm: the memory window's widgets and actions.
#include "ui/data/memory/MemoryWindowForm.h"

#include "ui/framework/Pixmaps.h"
#include "ui/framework/TextEdit.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QScrollBar>
#include <QToolBar>

namespace {

// The form's actions: object name, text, icon (empty: none), checkable, checked.
struct ActionRow {
    // Pointer to the form's member, which lets one loop create each action and store it, and lets
    // Actions read it back.
    QAction *CMemoryWindowForm::*Member;
    const char *Name;
    // Source text, translated in SetupUi; the ampersand marks the mnemonic letter.
    const char *Text;
    // Must not be null: SetupUi tests the first character to see whether there is an icon.
    const char *Icon;
    bool Checkable;
    bool Checked;
};
// The row order is also the order of the list from Actions. An action without a row would keep its
// null pointer. Both size groups start with the 1-byte row checked, and SetupUi puts them in no
// action group, so checking one does not uncheck the others by itself.
const ActionRow kActions[] = {
    {&CMemoryWindowForm::actionMemoryViewAddress, "actionMemoryViewAddress", "&Go To...", "goto_address.png", false, false},
    {&CMemoryWindowForm::actionMemoryView1ByteItems, "actionMemoryView1ByteItems", "Display &1 Byte Items",
     "notification-counter.png", true, true},
    {&CMemoryWindowForm::actionMemoryView2ByteItems, "actionMemoryView2ByteItems", "Display &2 Byte Items",
     "notification-counter-02.png", true, false},
    {&CMemoryWindowForm::actionMemoryView4ByteItems, "actionMemoryView4ByteItems", "Display &4 Byte Items",
     "notification-counter-04.png", true, false},
    {&CMemoryWindowForm::actionMemoryAccess1ByteItems, "actionMemoryAccess1ByteItems", "Access 1 Byte Items",
     "notification-counter-blue.png", true, true},
    {&CMemoryWindowForm::actionMemoryAccess2ByteItems, "actionMemoryAccess2ByteItems", "Access 2 Byte Items",
     "notification-counter-02-blue.png", true, false},
    {&CMemoryWindowForm::actionMemoryAccess4ByteItems, "actionMemoryAccess4ByteItems", "Access 4 Byte Items",
     "notification-counter-04-blue.png", true, false},
    {&CMemoryWindowForm::actionMemoryFill, "actionMemoryFill", "&Fill", "document--pencil.png", false, false},
    {&CMemoryWindowForm::actionMemorySave, "actionMemorySave", "Sav&e", "drive-download.png", false, false},
    {&CMemoryWindowForm::actionMemoryLoad, "actionMemoryLoad", "&Load", "drive-upload.png", false, false},
    {&CMemoryWindowForm::actionMemoryAutoRefresh, "actionMemoryAutoRefresh", "Periodic &Refresh...", "clock-select.png",
     false, false},
    {&CMemoryWindowForm::actionMemoryShowToolbar, "actionMemoryShowToolbar", "&Toolbar", "ui-toolbar.png", true, false},
    {&CMemoryWindowForm::actionMemoryCopy, "actionMemoryCopy", "&Copy", "", false, false},
    {&CMemoryWindowForm::actionMemoryPaste, "actionMemoryPaste", "&Paste", "", false, false},
    {&CMemoryWindowForm::actionMemoryCopyText, "actionMemoryCopyText", "Copy &Text", "", false, false},
    {&CMemoryWindowForm::actionMemoryCopyHex, "actionMemoryCopyHex", "Copy &Hex", "", false, false},
    {&CMemoryWindowForm::actionMemoryCopyBinary, "actionMemoryCopyBinary", "Copy &Binary", "", false, false},
    {&CMemoryWindowForm::actionMemoryCopyIntList, "actionMemoryCopyIntList", "Copy Hex As C &Initializer", "", false,
     false},
};

// The refresh box's intervals; the leading blank is part of each text, which
// the Periodic Refresh command matches exactly.
const char *const kRefreshItems[] = {" 100 ms", " 200 ms", " 500 ms", " 1 s", " 2 s", " 5 s", " off"};

// The toolbar becomes the parent and deletes the label with itself.
QLabel *ToolbarLabel(QToolBar *toolBar, const QString &text)
{
    auto *label = new QLabel(text, toolBar);
    return label;
}

} // namespace

// Reads the pointers through the table's member pointers. Before SetupUi has run, the list has its
// full length but holds null pointers.
QList<QAction *> CMemoryWindowForm::Actions() const
{
    QList<QAction *> list;
    for (const ActionRow &row : kActions)
        list << this->*row.Member;
    return list;
}

// Creates the actions first, because the toolbar further down is filled from the member pointers
// they are stored in. It is meant to run once per window: a second call would add a second set of
// objects and overwrite the pointers to the first.
void CMemoryWindowForm::SetupUi(QMainWindow *Window)
{
    Window->setObjectName(QStringLiteral("MemoryWindow"));
    Window->resize(454, 268);
    Window->setDockNestingEnabled(true);
    for (const ActionRow &row : kActions) {
        auto *action = new QAction(Window);
        action->setObjectName(QString::fromLatin1(row.Name));
        // The translation context is the form's name, so it has to match the context used in the
        // translation files.
        action->setText(QCoreApplication::translate("MemoryWindow", row.Text));
        if (*row.Icon)
            action->setIcon(GetIcon(QString::fromLatin1(row.Icon)));
        // Comes before setChecked, since only a checkable action has a checked state.
        action->setCheckable(row.Checkable);
        action->setChecked(row.Checked);
        // Four memory windows share the keys: each acts only while it has the focus.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The shortcut context refers to the widgets an action has been added to; having the
        // window as parent is not enough.
        Window->addAction(action);
        this->*row.Member = action;
    }

    centralwidget = new QWidget(Window);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    horizontalLayout = new QHBoxLayout(centralwidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // Without spacing and margins the scroll bar sits directly against the editor.
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    textEditor = new CTextEdit(centralwidget);
    textEditor->setObjectName(QStringLiteral("textEditor"));
    textEditor->setFrameShape(QFrame::Box);
    textEditor->setFrameShadow(QFrame::Sunken);
    // The editor's own bars stay hidden because its document is not what is scrolled. The separate
    // bar beside it stands for the address space, and its position is turned into an address by
    // the window.
    textEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Typed bytes go to the window's own edit queue, not into the editor's document, so there is
    // nothing here to undo.
    textEditor->setUndoRedoEnabled(false);
    textEditor->setLineWrapMode(QTextEdit::NoWrap);
    textEditor->setAcceptRichText(false);
    // Selection and typing are done by the window's event filter; the editor's own text handling
    // would compete with it.
    textEditor->setTextInteractionFlags(Qt::NoTextInteraction);
    // The editor still has to take the focus by click and Tab, as the event filter handles keys
    // only when they are sent to the editor.
    textEditor->setFocusPolicy(Qt::StrongFocus);
    // Set on the viewport, because that is the child widget the pointer is over.
    textEditor->viewport()->setCursor(Qt::IBeamCursor);
    horizontalLayout->addWidget(textEditor);
    scrollBar = new QScrollBar(Qt::Vertical, centralwidget);
    scrollBar->setObjectName(QStringLiteral("scrollBar"));
    horizontalLayout->addWidget(scrollBar);
    Window->setCentralWidget(centralwidget);

    toolBar = new QToolBar(Window);
    // QMainWindow identifies toolbars by object name when it saves and restores its state.
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setWindowTitle(QStringLiteral("toolBar"));
    toolBar->setMovable(false);
    toolBar->setIconSize(QSize(16, 16));
    toolBar->setMaximumHeight(24);
    toolBar->setAutoFillBackground(true);
    Window->addToolBar(Qt::TopToolBarArea, toolBar);
    // Nine of the actions get a button, in this order and not in the table's; Load stands before
    // Save here.
    for (QAction *action : {actionMemoryView1ByteItems, actionMemoryView2ByteItems, actionMemoryView4ByteItems,
                            actionMemoryAccess1ByteItems, actionMemoryAccess2ByteItems, actionMemoryAccess4ByteItems,
                            actionMemoryFill, actionMemoryLoad, actionMemorySave})
        toolBar->addAction(action);

    // The address box and its labels go in front of the actions.
    addressBox = new QComboBox(toolBar);
    addressBox->setObjectName(QStringLiteral("addressBox"));
    addressBox->setFrame(false);
    // Must come before the use of completer() below: only an editable combo box has a line edit
    // and a completer. The event filter relies on that line edit too.
    addressBox->setEditable(true);
    // Pressing Enter does not add the typed text to the list by itself.
    addressBox->setInsertPolicy(QComboBox::NoInsert);
    addressBox->setMinimumContentsLength(7);
    addressBox->completer()->setCaseSensitivity(Qt::CaseSensitive);
    // The three widgets are all inserted before this same action, so they appear in the order of
    // the calls: label, box, blank.
    QAction *first = toolBar->actions().value(0);
    toolBar->insertWidget(first, ToolbarLabel(toolBar, QStringLiteral(" Go To:  ")));
    toolBar->insertWidget(first, addressBox);
    toolBar->insertWidget(first, ToolbarLabel(toolBar, QStringLiteral(" ")));

    toolBar->addWidget(ToolbarLabel(toolBar, QStringLiteral(" Periodic Refresh: ")));
    refreshBox = new QComboBox(toolBar);
    refreshBox->setObjectName(QStringLiteral("refreshBox"));
    refreshBox->setFrame(false);
    refreshBox->setEditable(false);
    // The texts are added untranslated and with their leading blank, as they are compared
    // literally elsewhere.
    for (const char *item : kRefreshItems)
        refreshBox->addItem(QString::fromLatin1(item));
    // Starts with the last entry, " off", selected. That entry must therefore stay at the end of
    // kRefreshItems.
    refreshBox->setCurrentIndex(refreshBox->count() - 1);
    toolBar->addWidget(refreshBox);
}
