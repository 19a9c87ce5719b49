// CPreferencesDialog: the page table, the form and the page switching of the preferences dialog.
#include "PreferencesDialog.h"

#include "VariableBox.h"

#include "ui/framework/ColorBox.h"
#include "ui/framework/Colors.h"
#include "ui/framework/FontBox.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/WidgetStyle.h"

#include "foundation/SettingsStore.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Path of settings groups for the remembered page: the constructor reads the page from here and
// the destructor writes it back, so both must use the same path and key.
const QStringList kSettingsGroups = {QStringLiteral("AppData"), QStringLiteral("PreferencesDialog")};
const QString kRecentPageKey = QStringLiteral("RecentPageID");

// Tree icons of the General pages; the Appearance pages with the same title reuse them.
struct PAGE_FORM {
    // Object name given to the page widget when CreatePage() builds it.
    const char *ObjectName;
    const char *Icon;
    const char *BoxName;  // the variable box, or the stem of the font and colour box names
};
// Indexed by stack index, in step with the PAGE enum and with m_pages: row i gives the icon and
// boxes for the page whose title and ids are in m_pages[i]. A new page needs a row at the same
// position in both tables and a higher PAGE_COUNT. A null BoxName marks a group page without
// boxes.
const PAGE_FORM kPageForms[CPreferencesDialog::PAGE_COUNT] = {
    {"pageGeneral", "gear.png", nullptr},
    {"pageGeneralApplication", "application-frame.png", "variableBoxApplication"},
    {"pageGeneralSourceViewer", "window-source-files.png", "variableBoxSourceViewer"},
    {"pageGeneralDisassembly", "window-disassembly.png", "variableBoxDisassembly"},
    {"pageGeneralInstTrace", "window-instruction-trace.png", "variableBoxInstTrace"},
    {"pageGeneralFunctions", "window-functions.png", "variableBoxFunctions"},
    {"pageGeneralTerminal", "terminal.png", "variableBoxTerminal"},
    {"pageGeneralConsole", "window-console.png", "variableBoxConsole"},
    {"pageGeneralTables", "layout-header-3.png", "variableBoxTableWindows"},
    {"pageAppearance", "eye.png", nullptr},
    {"pageAppearanceApplication", "application-frame.png", "Application"},
    {"pageAppearanceSourceViewer", "window-source-files.png", "SourceViewer"},
    {"pageAppearanceDisassembly", "window-disassembly.png", "Disassembly"},
    {"pageAppearanceOthers", "layout-header-3.png", "Others"},
};
} // namespace

CPreferencesDialog::CPreferencesDialog(QWidget *parent, Qt::WindowFlags flags)
    : CDialog(parent, flags)
{
    // Must run before SetupUi(), which takes the tree texts from m_pages.
    BuildPageTable();
    SetupUi();
    InitDialogAppearance(this);
    // The frame fills its background with the tree's base colour, so the one-pixel margin around
    // the borderless tree looks like part of it.
    QPalette treePalette = frameTree->palette();
    treePalette.setColor(QPalette::Window, treeWidget->palette().color(QPalette::Base));
    frameTree->setPalette(treePalette);
    for (int i = 0; i < PAGE_COUNT; ++i) {
        QWidget *page = stackedWidget->widget(i);
        // The boxes are found by type below the page widget, so each one gets the id list of its
        // own page. A page without a box of that type is simply passed over, as with the two group
        // pages.
        for (CVariableBox *box : page->findChildren<CVariableBox *>())
            box->SetVariables(m_pages[i].VarIds);
        for (CFontBox *box : page->findChildren<CFontBox *>())
            box->SetFonts(m_pages[i].FontIds);
        for (CColorBox *box : page->findChildren<CColorBox *>())
            box->SetColors(m_pages[i].ColorIds);
    }
    // Focus given to the dialog itself goes to the buttons; showEvent() later moves it to the
    // tree.
    setFocusProxy(buttonBox);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &CPreferencesDialog::OnButtonAcceptClicked);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &CPreferencesDialog::OnButtonRejectClicked);
    // Connected only after SetupUi() has filled the tree, so building the items cannot switch
    // pages.
    connect(treeWidget, &QTreeWidget::currentItemChanged, this, &CPreferencesDialog::OnCurrentTreeItemChanged);
    // The dialog filters its own events: this is how eventFilter() gets to see a change of the
    // application font.
    installEventFilter(this);
    // GetTreeItem() walks the visible rows only, so the groups must be open for their pages to be
    // found.
    treeWidget->expandAll();
    bool ok = false;
    // A missing key gives -1. That, text that is no number, or an index outside 0 to 13 (14, say)
    // falls back to page 1, General/Application; a stored 0 is valid and kept. The page is only
    // noted here, and showEvent() selects it.
    const int page = CSettingsStore::GetValue(kSettingsGroups, kRecentPageKey, -1).toInt(&ok);
    m_recentPage = (!ok || page < 0 || page >= PAGE_COUNT) ? PAGE_GENERAL_APPLICATION : page;
}

CPreferencesDialog::~CPreferencesDialog()
{
    // The child widgets are destroyed after this body, by the base classes, so the stack can still
    // be asked for its page.
    CSettingsStore::SetValue(kSettingsGroups, kRecentPageKey, GetCurrentPage());
}

void CPreferencesDialog::BuildPageTable()
{
    // Builds one row; the id lists come in the order variables, colours, fonts, and those left out
    // stay empty.
    const auto page = [](const char *title, QList<int> vars, QList<int> colors = {}, QList<int> fonts = {}) {
        return PAGE_INFO{QString::fromLatin1(title), std::move(vars), std::move(colors), std::move(fonts)};
    };
    // The position in this list is the stack index. The titles become the tree texts, which
    // GetPageIndex() compares with its own literals, so a title changed or translated here alone
    // would no longer be found there. "Source Viewer" occurs twice, at 2 and 11, told apart by the
    // group above it.
    m_pages = {
        page("General", {}),
        page("Application", {PREF_START_WITH_MOST_RECENT_PROJ, PREF_SHOW_PROGBAR_WHILE_RUNNING, PREF_DIALOG_SHOW_DNSA,
                             PREF_RESET_DIALOG_DNSA, PREF_SHOW_HEX_BLOCKS, PREF_SHOW_TOOLTIPS, PREF_SHOW_SYMBOL_ICONS}),
        page("Source Viewer", {PREF_SHOW_SIDEBAR_SRC, PREF_SHOW_EXPANSION_BAR, PREF_SHOW_SRC_CODE_PROFILE,
                               PREF_LOCK_HEADER_BAR, PREF_INDENT_INLINE_ASSEMBLY, PREF_RESTRICT_SRC_EDIT,
                               PREF_LINE_NUMBER_FREQ, PREF_TAB_SPACING}),
        page("Disassembly Window", {PREF_SHOW_ASM_SOURCE, PREF_SHOW_ASM_LABELS, PREF_SHOW_SIDEBAR_ASM,
                                    PREF_SHOW_ASM_CODE_PROFILE, PREF_SHOW_ENCODINGS_ASM}),
        page("Instruction Trace Window", {PREF_SHOW_ENCODINGS_ITRACE}),
        page("Functions Window", {PREF_PREPEND_FUNC_CLASS_NAMES}),
        page("Terminal Window", {PREF_TERMINAL_NO_CONTROL_CHARS, PREF_TERMINAL_CLEAR_ON_RESET,
                                 PREF_TERMINAL_ZERO_TERM_INPUT, PREF_TERMINAL_ECHO_INPUT, PREF_TERMINAL_EOL_FORMAT}),
        page("Console Window", {PREF_SHOW_TIMESTAMPS_CONSOLE}),
        page("Table Windows", {PREF_SHOW_CHAR_TEXT, PREF_SHOW_SHORT_TEXT, PREF_SHOW_INT_TEXT, PREF_SHOW_CHAR_PTR_TEXT,
                               PREF_SHOW_SHORT_PTR_TEXT, PREF_SHOW_INT_PTR_TEXT, PREF_FILTER_BARS_DISABLED,
                               PREF_MAX_SYMBOL_MEMBERS}),
        page("Appearance", {}),
        page("Application", {},
             {COLOR_HIGHLIGHT_LIGHT, COLOR_HIGHLIGHT_DARK, COLOR_PC_BACKTRACE, COLOR_LOGGING_ERROR,
              COLOR_LOGGING_SCRIPT, COLOR_LOGGING_USER, COLOR_LOGGING_VEXLO, COLOR_EXEC_PROFILE_GOOD_INSTR,
              COLOR_EXEC_PROFILE_BAD_INSTR},
             {FONT_APP, FONT_APP_MONO}),
        page("Source Viewer", {},
             {COLOR_CALL_SITE_ACTIVE, COLOR_CALL_SITE_INACTIVE, COLOR_INLINE_ASM_BACKG,
              COLOR_INLINE_ASM_BACKG_ALTERNATE, COLOR_PC_ACTIVE, COLOR_PC_INACTIVE, COLOR_SYNTAX_KEYWORD,
              COLOR_SYNTAX_DIRECTIVE, COLOR_SYNTAX_STRING, COLOR_SYNTAX_COMMENT, COLOR_SYNTAX_TEXT},
             {FONT_SRC_CODE, FONT_SRC_ASM_CODE, FONT_LINE_NUMBERS, FONT_EXEC_COUNTERS}),
        page("Disassembly Window", {},
             {COLOR_SYNTAX_IMMEDIATE, COLOR_SYNTAX_LABEL, COLOR_SYNTAX_MNEMONIC, COLOR_SYNTAX_REGISTER,
              COLOR_ASM_LABEL_BACKG},
             {FONT_ASM_CODE, FONT_EXEC_COUNTERS}),
        page("Table Windows", {},
             {COLOR_CHANGE_LEVEL_1_BG, COLOR_CHANGE_LEVEL_2_BG, COLOR_CHANGE_LEVEL_3_BG, COLOR_CHANGE_LEVEL_1_FG,
              COLOR_CHANGE_LEVEL_2_FG, COLOR_CHANGE_LEVEL_3_FG, COLOR_TABLE_GRID_LINES, COLOR_SYMBOL_GLOBAL_VAR,
              COLOR_SYMBOL_LOCAL_VAR, COLOR_SYMBOL_CONSTANT, COLOR_SYMBOL_MEMBER, COLOR_SYMBOL_FUNCTION,
              COLOR_PROGRESS_BAR_PROGRESS, COLOR_PROGRESS_BAR_REMAINING, COLOR_TABLE_ITEM_INACTIVE,
              COLOR_TABLE_FILTER_MATCH},
             {FONT_ITEM_NAME, FONT_ITEM_VALUE}),
    };
}

// Builds the page for one row of kPageForms and adds its boxes to the member lists. The boxes are
// still without ids; the constructor hands those out afterwards. stackedWidget must exist already,
// being the parent.
QWidget *CPreferencesDialog::CreatePage(int index, const QString &objectName)
{
    auto *page = new QWidget(stackedWidget);
    page->setObjectName(objectName);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(11, 11, 11, 11);
    layout->setSpacing(7);
    const PAGE_FORM &form = kPageForms[index];
    // The group pages, 0 and 9, hold nothing but a stretch.
    if (!form.BoxName) {
        layout->addStretch(1);
        return page;
    }
    // Indexes 1 to 8 get a variable box, 10 to 13 a font box above a colour box.
    if (index < PAGE_APPEARANCE) {
        auto *box = new CVariableBox(page);
        box->setObjectName(QString::fromLatin1(form.BoxName));
        // Index 8 is the "Table Windows" page of the General group, the one variable box given a
        // title here.
        if (index == 8)
            box->setTitle(tr("Show Character Value"));
        layout->addWidget(box);
        // Group pages add nothing, so the box of page i sits at i - 1 here, and at i - 10 in
        // fontBoxes and colorBoxes.
        variableBoxes.append(box);
    } else {
        auto *fonts = new CFontBox(page);
        // The stem completes the object name: "SourceViewer" gives fontBoxSourceViewer here and
        // colorBoxSourceViewer below.
        fonts->setObjectName(QStringLiteral("fontBox") + QString::fromLatin1(form.BoxName));
        layout->addWidget(fonts);
        fontBoxes.append(fonts);
        auto *colors = new CColorBox(page);
        colors->setObjectName(QStringLiteral("colorBox") + QString::fromLatin1(form.BoxName));
        colors->setFlat(true);
        layout->addWidget(colors);
        colorBoxes.append(colors);
    }
    // Takes up the spare height, so the boxes stay at the top of the page.
    layout->addStretch(1);
    return page;
}

// Creates the widgets by hand, from the outside in: splitter, tree frame, settings frame with
// title and stack, buttons, and last the tree items. It reads m_pages and fills the public form
// pointers that the rest of the class uses without a null check.
void CPreferencesDialog::SetupUi()
{
    setObjectName(QStringLiteral("PreferencesDialog"));
    setWindowTitle(tr("Preferences"));
    setWindowIcon(GetIcon(QStringLiteral("user--pencil.png")));
    setWindowModality(Qt::ApplicationModal);
    // A starting size only; showEvent() works out the real one from the font.
    resize(671, 355);
    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(7);
    outer->setContentsMargins(9, 10, 9, 7);
    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setChildrenCollapsible(false);
    outer->addWidget(splitter, 1);

    frameTree = new QFrame(splitter);
    frameTree->setObjectName(QStringLiteral("frameTree"));
    frameTree->setFrameShape(QFrame::StyledPanel);
    frameTree->setFrameShadow(QFrame::Sunken);
    // Without this the frame would not paint the palette colour that the constructor sets.
    frameTree->setAutoFillBackground(true);
    auto *treeLayout = new QVBoxLayout(frameTree);
    treeLayout->setContentsMargins(1, 1, 1, 1);
    treeWidget = new QTreeWidget(frameTree);
    treeWidget->setObjectName(QStringLiteral("treeWidget"));
    treeWidget->setHeaderHidden(true);
    treeWidget->setFrameShape(QFrame::NoFrame);
    treeWidget->setIconSize(QSize(24, 24));
    treeWidget->setTextElideMode(Qt::ElideRight);
    treeWidget->setMinimumWidth(210);
    // The tree takes focus by Tab but not by a mouse click; a click still changes the current
    // item.
    treeWidget->setFocusPolicy(Qt::TabFocus);
    treeLayout->addWidget(treeWidget);

    frameSettings = new QFrame(splitter);
    frameSettings->setObjectName(QStringLiteral("frameSettings"));
    frameSettings->setFrameShape(QFrame::Panel);
    auto *settingsLayout = new QVBoxLayout(frameSettings);
    settingsLayout->setSpacing(0);
    settingsLayout->setContentsMargins(0, 0, 0, 0);
    frameTitle = new QFrame(frameSettings);
    frameTitle->setObjectName(QStringLiteral("frameTitle"));
    auto *titleLayout = new QHBoxLayout(frameTitle);
    titleLayout->setSpacing(7);
    titleLayout->setContentsMargins(25, 15, 11, 18);
    labelPixmap = new QLabel(frameTitle);
    labelPixmap->setObjectName(QStringLiteral("labelPixmap"));
    labelPixmap->hide();
    labelTitle1 = new QLabel(frameTitle);
    labelTitle1->setObjectName(QStringLiteral("labelTitle1"));
    labelSeparator = new QLabel(QStringLiteral("->"), frameTitle);
    labelSeparator->setObjectName(QStringLiteral("labelSeparator"));
    QFont courier(QStringLiteral("Courier"));
    labelSeparator->setFont(courier);
    labelTitle2 = new QLabel(frameTitle);
    labelTitle2->setObjectName(QStringLiteral("labelTitle2"));
    titleLayout->addWidget(labelPixmap);
    titleLayout->addWidget(labelTitle1);
    titleLayout->addWidget(labelSeparator);
    titleLayout->addWidget(labelTitle2);
    titleLayout->addStretch(1);
    settingsLayout->addWidget(frameTitle);
    line = CreateSunkenLine(frameSettings, QStringLiteral("line"));
    settingsLayout->addWidget(line);
    // Created before the loop below, since CreatePage() uses it as parent. Pages are added in
    // table order, which makes the stack index equal to the PAGE value.
    stackedWidget = new QStackedWidget(frameSettings);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    settingsLayout->addWidget(stackedWidget, 1);
    for (int i = 0; i < PAGE_COUNT; ++i)
        stackedWidget->addWidget(CreatePage(i, QString::fromLatin1(kPageForms[i].ObjectName)));

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    outer->addWidget(buttonBox);

    // The tree: two groups with their pages as children.
    QTreeWidgetItem *group = nullptr;
    // Relies on each group page coming before its children: index 0 opens General, which takes 1
    // to 8, and index 9 opens Appearance, which takes 10 to 13. Any other order would put pages
    // under the wrong group.
    for (int i = 0; i < PAGE_COUNT; ++i) {
        const QIcon icon = GetIcon(QString::fromLatin1(kPageForms[i].Icon));
        if (i == PAGE_GENERAL || i == PAGE_APPEARANCE) {
            group = new QTreeWidgetItem(treeWidget, QStringList(m_pages[i].Title));
            group->setIcon(0, icon);
        } else {
            auto *item = new QTreeWidgetItem(group, QStringList(m_pages[i].Title));
            item->setIcon(0, icon);
        }
    }
    // Tab goes from the first Appearance page to the buttons and from there to the tree.
    setTabOrder(stackedWidget->widget(PAGE_APPEARANCE_APPLICATION), buttonBox);
    setTabOrder(buttonBox, treeWidget);
}

int CPreferencesDialog::GetPageIndex(const QTreeWidgetItem *pItem) const
{
    if (!pItem)
        return -1;
    // Both lists must keep the order of the pages in m_pages, because the position found is turned
    // into the stack index.
    static const QStringList kChildren = {QStringLiteral("Application"), QStringLiteral("Source Viewer"),
                                          QStringLiteral("Disassembly Window"),
                                          QStringLiteral("Instruction Trace Window"),
                                          QStringLiteral("Functions Window"), QStringLiteral("Terminal Window"),
                                          QStringLiteral("Console Window"), QStringLiteral("Table Windows")};
    static const QStringList kAppearanceChildren = {QStringLiteral("Application"), QStringLiteral("Source Viewer"),
                                                    QStringLiteral("Disassembly Window"),
                                                    QStringLiteral("Table Windows")};
    const QString text = pItem->text(0);
    if (const QTreeWidgetItem *parent = pItem->parent()) {
        // The item's own text is not enough: "Application", for one, is a page in both groups.
        const QString group = parent->text(0);
        // "Console Window" is at position 6, so its page is 7.
        if (group == QLatin1String("General"))
            return kChildren.indexOf(text) + 1;  // anything else: 0
        // "Source Viewer" is at position 1, giving 9 + 1 + 1 = 11. An unknown text gives 9 - 1 + 1
        // = 9, the group page itself.
        if (group == QLatin1String("Appearance"))
            return PAGE_APPEARANCE + kAppearanceChildren.indexOf(text) + 1;
        return -1;
    }
    if (text == QLatin1String("General"))
        return PAGE_GENERAL;
    if (text == QLatin1String("Appearance"))
        return PAGE_APPEARANCE;
    return -1;
}

QTreeWidgetItem *CPreferencesDialog::GetTreeItem(int PageIndex) const
{
    // itemBelow() steps to the next visible row, from a group into its open children and on to the
    // next group, and returns null after the last. The pages of a collapsed group would be
    // skipped.
    for (QTreeWidgetItem *item = treeWidget->topLevelItem(0); item; item = treeWidget->itemBelow(item))
        if (GetPageIndex(item) == PageIndex)
            return item;
    return nullptr;
}

int CPreferencesDialog::GetCurrentPage() const
{
    return stackedWidget->currentIndex();
}

void CPreferencesDialog::OnCurrentTreeItemChanged(QTreeWidgetItem *pItem, QTreeWidgetItem *)
{
    // Without a current item, or with one that has no page, the page and title stay as they were;
    // so UpdateTitle() is not called with null.
    const int index = GetPageIndex(pItem);
    if (index < 0)
        return;
    stackedWidget->setCurrentIndex(index);
    UpdateTitle(pItem);
}

// Shows a child as "General -> Application" and a group by its name alone, with the separator
// hidden.
void CPreferencesDialog::UpdateTitle(QTreeWidgetItem *pItem)
{
    if (QTreeWidgetItem *parent = pItem->parent()) {
        labelTitle1->setText(parent->text(0));
        labelTitle2->setText(pItem->text(0));
        labelSeparator->setVisible(true);
    } else {
        labelTitle1->setText(pItem->text(0));
        labelTitle2->clear();
        labelSeparator->setVisible(false);
    }
    labelPixmap->setPixmap(pItem->icon(0).pixmap(16));
}

void CPreferencesDialog::OnButtonAcceptClicked()
{
    // The result is set before close(), so it is already in place when the closing is handled.
    // Nothing is applied here, as the boxes have done that already.
    SetResult(1);
    close();
}

void CPreferencesDialog::OnButtonRejectClicked()
{
    SetResult(0);
    close();
}

void CPreferencesDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape is Cancel here: the pending reset of the message-box answers
    // must not count as confirmed.
    if (event->key() == Qt::Key_Escape) {
        // Takes the same path as the Cancel button, so the result is 0; other keys go on to the
        // base class.
        OnButtonRejectClicked();
        return;
    }
    CDialog::keyPressEvent(event);
}

void CPreferencesDialog::OnApplicationFontChanged()
{
    // Set before close(), so the flag already holds while the dialog closes, and eventFilter()
    // ignores further font events. The result is left untouched on this path.
    m_reopen = true;
    close();
}

bool CPreferencesDialog::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    // Only the first font change closes the dialog. The event is not swallowed: it goes on to the
    // base class like the others.
    if (pEvent->type() == QEvent::ApplicationFontChange && !m_reopen)
        OnApplicationFontChanged();
    return CDialog::eventFilter(pWatched, pEvent);
}

// Sizes the dialog for the present application font, centres it and selects the remembered page.
// This runs at each show, not just the first.
void CPreferencesDialog::showEvent(QShowEvent *event)
{
    // Showing the dialog clears the reopen request, so IsReopenRequested() has to be read before
    // it is shown again.
    m_reopen = false;
    CDialog::showEvent(event);
    int widest = 0;
    for (const PAGE_INFO &page : m_pages)
        widest = std::max(widest, GetTextWidth(FONT_APP, page.Title));
    // With a widest title of 160 pixels the tree gets 250, the page part int(250 * 2.2) = 550, and
    // the dialog 250 + 550 + 50 = 850.
    const int treeWidth = widest + 90;
    const int pageWidth = int(treeWidth * 2.2);
    // The fixed width sets minimum and maximum together. The maximum is then lifted again, so the
    // computed width stays as the lower limit while the user can still drag the splitter or
    // enlarge the dialog.
    frameTree->setFixedWidth(treeWidth);
    frameSettings->setFixedWidth(pageWidth);
    frameTree->setMinimumWidth(treeWidth);
    frameTree->setMaximumWidth(QWIDGETSIZE_MAX);
    frameSettings->setMinimumWidth(pageWidth);
    frameSettings->setMaximumWidth(QWIDGETSIZE_MAX);
    // Lets pending layout work finish before minimumSizeHint() is read. Clicks and key presses are
    // held back until later, so the user cannot act on a half-sized dialog.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    resize(treeWidth + pageWidth + 50, minimumSizeHint().height());
    // The new size should have settled before the dialog is centred by it.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    CenterOnParent(this);
    // Making the item current runs OnCurrentTreeItemChanged(), which switches the stack and fills
    // the title. m_recentPage keeps the value read at construction and does not follow later page
    // changes.
    if (QTreeWidgetItem *item = GetTreeItem(m_recentPage))
        treeWidget->setCurrentItem(item);
    treeWidget->setFocus();
}
