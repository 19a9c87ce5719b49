// CFindReplaceDialog: the find dialog of the source documents: Find Next and Prev over three scopes, Find All, options and history.
#include "ui/code/FindReplaceDialog.h"

#include "ui/code/FindResultsWindow.h"
#include "ui/code/SourceWindow.h"

#include "ui/framework/ComboBox.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/StatusBar.h"
#include "ui/framework/WidgetStyle.h"

#include "foundation/FileHelpers.h"
#include "foundation/SettingsStore.h"
#include "script/GuiAction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// The one dialog that _GetSingleton and GetInstance hand out. The constructor fills it, and being
// a QPointer it turns null by itself when the dialog is destroyed, so a later _GetSingleton builds
// a new one instead of returning a dangling pointer.
QPointer<CFindReplaceDialog> g_findDialog;

// Stored in the user's settings: never rename a key.
const QStringList kFindSettingsGroup = {QStringLiteral("AppData"), QStringLiteral("FindReplaceDialog")};
const QString kKeyHistory = QStringLiteral("SearchHistory");
const QString kKeyFindOptionsVisible = QStringLiteral("FindOptionsVisible");
const QString kKeyResultOptionsVisible = QStringLiteral("ResultOptionsVisible");
const QString kKeyWholeWord = QStringLiteral("MatchWholeWordChecked");
const QString kKeyMatchCase = QStringLiteral("MatchCaseChecked");
const QString kKeyUseRegexp = QStringLiteral("UseRegexpChecked");
const QString kKeyShowFilePaths = QStringLiteral("ShowFilePaths");
const QString kKeyFindWhat = QStringLiteral("FindWhatText");
const QString kKeyLookIn = QStringLiteral("LookInText");   // the index, despite the name

// The position in this table is the scope: it becomes m_lookIn, is stored in the settings and is
// switched on in GetDocumentList. The order must therefore match the LOOK_IN_ values, and
// reordering would change the meaning of stored settings.
const char *const kLookInItems[] = {"Current Document", "All Open Documents", "Current Project"};

// A frame that shows or hides an option section: an icon label and a title.
QFrame *OptionButton(QWidget *parent, const QString &name, const QString &title, QLabel **icon)
{
    // The name yields three object names: "FindOptions" gives frameFindOptionsButton,
    // buttonFindOptions and labelFindOptions. The icon goes back to the caller, because it is the
    // click target in eventFilter and UpdateOptionSections swaps its picture.
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("frame") + name + QStringLiteral("Button"));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    *icon = new QLabel(frame);
    (*icon)->setObjectName(QStringLiteral("button") + name);
    (*icon)->setPixmap(GetPixmap(QStringLiteral("toggle-expand.png")));
    auto *label = new QLabel(title, frame);
    label->setObjectName(QStringLiteral("label") + name);
    row->addWidget(*icon);
    row->addWidget(label, 1);
    return frame;
}

// The parent owns the box; the layout only places it. The caller must pass the layout of that same
// parent.
QCheckBox *CheckBox(QWidget *parent, QLayout *layout, const char *name, const char *text)
{
    auto *box = new QCheckBox(QString::fromLatin1(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    layout->addWidget(box);
    return box;
}

} // namespace

CFindReplaceDialog *CFindReplaceDialog::_GetSingleton()
{
    // The result of new is not lost: the constructor stores itself in g_findDialog, and the main
    // window owns the dialog as its parent.
    if (!g_findDialog)
        new CFindReplaceDialog(GetMainWindowWidget());
    return g_findDialog;
}

// Null until a dialog has been built; unlike _GetSingleton this never creates one.
CFindReplaceDialog *CFindReplaceDialog::GetInstance()
{
    return g_findDialog;
}

CFindReplaceDialog::CFindReplaceDialog(QWidget *pParent)
    : CDialog(pParent)
{
    // A second dialog built directly does not take over the place of the first.
    if (!g_findDialog)
        g_findDialog = this;
    // A scratch document that is never shown: Find Next and Prev load one file after another into
    // it. Undo is off because its text is only ever replaced as a whole.
    m_searchDoc = new QTextDocument(this);
    m_searchDoc->setUndoRedoEnabled(false);
    m_searchCursor = QTextCursor(m_searchDoc);
    BuildForm();
    InitUi();
    ConnectSignals();
    RestoreState();
    // -1 means that no document is loaded yet. LoadNextDocument adds one before it loads, so the
    // first search without a known file begins at index 0.
    m_docIndex = -1;
    m_searchDoc->clear();
    m_searchCursor = QTextCursor(m_searchDoc);
    UpdateControls();
    UpdateOptionSections();
}

// The widgets are still alive in this body, as Qt deletes children later, in the base destructor.
// SaveState depends on that, since it reads the history out of the combo box.
CFindReplaceDialog::~CFindReplaceDialog()
{
    delete m_job;   // cancels and joins the search
    SaveState();
}

// Only creates and arranges the widgets. Signals are connected afterwards, so filling the scope
// box and presetting a check box here runs no slot and leaves the option members alone.
void CFindReplaceDialog::BuildForm()
{
    setObjectName(QStringLiteral("FindReplaceDialog"));
    setWindowIcon(GetIcon(QStringLiteral("document-search-result.png")));
    resize(276, 379);
    auto *outer = new QVBoxLayout(this);
    m_tabWidget = new QTabWidget(this);
    m_tabWidget->setObjectName(QStringLiteral("tabWidget"));
    m_tabWidget->setTabPosition(QTabWidget::North);
    m_tabWidget->setDocumentMode(true);
    // There is no replace function: the form's Replace tab is left out.
    auto *tabFind = new QWidget(m_tabWidget);
    tabFind->setObjectName(QStringLiteral("tabFind"));
    m_tabWidget->addTab(tabFind, QStringLiteral("Find"));
    outer->addWidget(m_tabWidget);

    auto *column = new QVBoxLayout(tabFind);
    auto *labelFindWhat = new QLabel(QStringLiteral("Find what:"), tabFind);
    labelFindWhat->setObjectName(QStringLiteral("labelFindWhat"));
    column->addWidget(labelFindWhat);
    m_comboFindWhat = new QComboBox(tabFind);
    m_comboFindWhat->setObjectName(QStringLiteral("comboBoxFindWhat"));
    m_comboFindWhat->setEditable(true);
    m_comboFindWhat->setInsertPolicy(QComboBox::NoInsert);
    column->addWidget(m_comboFindWhat);
    auto *labelLookIn = new QLabel(QStringLiteral("Look in:"), tabFind);
    labelLookIn->setObjectName(QStringLiteral("labelLookIn"));
    column->addWidget(labelLookIn);
    m_comboLookIn = new QComboBox(tabFind);
    m_comboLookIn->setObjectName(QStringLiteral("comboBoxLookIn"));
    for (const char *item : kLookInItems)
        m_comboLookIn->addItem(QString::fromLatin1(item));
    column->addWidget(m_comboLookIn);

    column->addWidget(OptionButton(tabFind, QStringLiteral("FindOptions"), QStringLiteral("Find Options"),
                                   &m_buttonFindOptions));
    m_frameFindOptions = new QFrame(tabFind);
    m_frameFindOptions->setObjectName(QStringLiteral("frameFindOptions"));
    auto *findOptions = new QVBoxLayout(m_frameFindOptions);
    findOptions->addWidget(CreateSunkenLine(m_frameFindOptions, QStringLiteral("separatorFindOptions")));
    m_checkMatchCase = CheckBox(m_frameFindOptions, findOptions, "checkBoxMatchCase", "Match Case");
    m_checkWholeWord = CheckBox(m_frameFindOptions, findOptions, "checkBoxMatchWholeWord", "Match Whole Word");
    m_checkUseRegexp = CheckBox(m_frameFindOptions, findOptions, "checkBoxUseRegexp", "Use Regular Expressions");
    column->addWidget(m_frameFindOptions);

    column->addWidget(OptionButton(tabFind, QStringLiteral("ResultOptions"), QStringLiteral("Result Options"),
                                   &m_buttonResultOptions));
    m_frameResultOptions = new QFrame(tabFind);
    m_frameResultOptions->setObjectName(QStringLiteral("frameResultOptions"));
    auto *resultOptions = new QVBoxLayout(m_frameResultOptions);
    resultOptions->addWidget(CreateSunkenLine(m_frameResultOptions, QStringLiteral("SeparatorResultOptions")));
    m_checkShowFilePaths = CheckBox(m_frameResultOptions, resultOptions, "checkBoxShowFilePaths", "Show Filepaths");
    m_checkShowFilePaths->setChecked(true);
    column->addWidget(m_frameResultOptions);
    column->addStretch(1);

    auto *frameButtons = new QFrame(tabFind);
    frameButtons->setObjectName(QStringLiteral("frameButtons"));
    auto *grid = new QGridLayout(frameButtons);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    m_buttonFindPrev = new QPushButton(QStringLiteral("Find &Prev"), frameButtons);
    m_buttonFindPrev->setObjectName(QStringLiteral("buttonFindPrev"));
    m_buttonFindNext = new QPushButton(QStringLiteral("Find &Next"), frameButtons);
    m_buttonFindNext->setObjectName(QStringLiteral("buttonFindNext"));
    m_buttonFindNext->setToolTip(QStringLiteral("Next match (F3)"));
    m_buttonFindNext->setShortcut(QKeySequence(QStringLiteral("F3")));
    m_buttonFindAll = new QPushButton(QStringLiteral("Find &All"), frameButtons);
    m_buttonFindAll->setObjectName(QStringLiteral("buttonFindAll"));
    m_buttonFindAll->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    m_buttonClose = new QPushButton(QStringLiteral("&Close"), frameButtons);
    m_buttonClose->setObjectName(QStringLiteral("buttonClose"));
    grid->addWidget(m_buttonFindPrev, 0, 1);
    grid->addWidget(m_buttonFindNext, 0, 2);
    grid->addWidget(m_buttonFindAll, 0, 3);
    grid->addWidget(m_buttonClose, 1, 3);
    column->addWidget(frameButtons);
    for (QPushButton *button : {m_buttonFindPrev, m_buttonFindNext, m_buttonFindAll, m_buttonClose})
        button->setAutoDefault(false);   // Return runs Find Next through the event filter
    setTabOrder(m_buttonFindNext, m_buttonFindAll);
    setTabOrder(m_buttonFindAll, m_buttonClose);
    setTabOrder(m_buttonClose, m_tabWidget);
    setTabOrder(m_tabWidget, m_comboFindWhat);
    setTabOrder(m_comboFindWhat, m_comboLookIn);
}

void CFindReplaceDialog::InitUi()
{
    SetWidgetFont(this, GetFont(FONT_APP));
    InitDialogAppearance(this);
    setWindowTitle(QStringLiteral(" Find"));
    // Giving focus to the dialog as a whole puts the cursor into the search text.
    setFocusProxy(m_comboFindWhat);
    EqualizeButtonWidths();
    // The completer of an editable combo box ignores case by default, which could turn a typed
    // "foo" into an earlier "Foo" and so change a Match Case search. It exists only because
    // BuildForm made the box editable.
    m_comboFindWhat->completer()->setCaseSensitivity(Qt::CaseSensitive);
}

// Takes the largest size hint of the four buttons and sets it as the minimum of each. It must run
// after the font is set, because the hints depend on it.
void CFindReplaceDialog::EqualizeButtonWidths()
{
    int width = 0;
    for (QPushButton *button : {m_buttonFindPrev, m_buttonFindNext, m_buttonFindAll, m_buttonClose})
        width = std::max(width, button->sizeHint().width());
    for (QPushButton *button : {m_buttonFindPrev, m_buttonFindNext, m_buttonFindAll, m_buttonClose})
        button->setMinimumWidth(width);
}

void CFindReplaceDialog::ConnectSignals()
{
    connect(m_buttonClose, &QPushButton::clicked, this, &CFindReplaceDialog::OnButtonCloseClicked);
    connect(m_buttonFindNext, &QPushButton::clicked, this, &CFindReplaceDialog::OnButtonFindNextClicked);
    connect(m_buttonFindPrev, &QPushButton::clicked, this, &CFindReplaceDialog::OnButtonFindPrevClicked);
    connect(m_buttonFindAll, &QPushButton::clicked, this, &CFindReplaceDialog::OnButtonFindAllClicked);
    connect(m_checkWholeWord, &QCheckBox::stateChanged, this, &CFindReplaceDialog::OnCheckboxMatchWholeWordStateChanged);
    connect(m_checkMatchCase, &QCheckBox::stateChanged, this, &CFindReplaceDialog::OnCheckboxMatchCaseStateChanged);
    connect(m_checkUseRegexp, &QCheckBox::stateChanged, this, &CFindReplaceDialog::OnCheckboxUseRegexpStateChanged);
    connect(m_checkShowFilePaths, &QCheckBox::stateChanged, this,
            &CFindReplaceDialog::OnCheckboxShowFilePathsStateChanged);
    // Picking a history entry and typing both end in the same slot, which reads the box's current
    // text and needs no argument from either signal.
    connect(m_comboFindWhat, &QComboBox::currentIndexChanged, this, &CFindReplaceDialog::OnComboboxFindWhatTextChanged);
    connect(m_comboFindWhat->lineEdit(), &QLineEdit::textChanged, this,
            &CFindReplaceDialog::OnComboboxFindWhatTextChanged);
    connect(m_comboLookIn, &QComboBox::currentIndexChanged, this, &CFindReplaceDialog::OnComboboxLookInTextChanged);
    // The two option icons are plain labels without a clicked signal, so eventFilter watches their
    // mouse presses. The combo box and its inner line edit are both filtered, so Return is caught
    // whichever of them receives the key.
    for (QObject *filtered : {static_cast<QObject *>(m_buttonFindOptions), static_cast<QObject *>(m_buttonResultOptions),
                              static_cast<QObject *>(m_comboFindWhat)})
        filtered->installEventFilter(this);
    m_comboFindWhat->lineEdit()->installEventFilter(this);
    // Made once, at construction, and only if a source window exists by then. FindMatch itself
    // selects nothing in the source view; it just emits MatchFound.
    if (CSourceWindow *source = CSourceWindow::GetInstance())
        connect(this, &CFindReplaceDialog::MatchFound, source, &CSourceWindow::SelectTextIn);
}

// Loads the settings into the members; of the controls, only the history list is filled here.
// UpdateControls and UpdateOptionSections must follow to make the rest of the form show the
// values.
void CFindReplaceDialog::RestoreState()
{
    const auto get = [](const QString &key, const QVariant &def) {
        return CSettingsStore::GetValue(kFindSettingsGroup, key, def);
    };
    QStringList history = get(kKeyHistory, QStringList()).toStringList();
    // Keeps the first of equal entries. A text from an earlier session that is searched again is
    // inserted at the top, so the stored list can hold it twice, and the newer place wins.
    history.removeDuplicates();
    // Filling an empty combo box makes its first entry current. The flag keeps the text slot from
    // taking that entry as the search text.
    m_updatingHistory = true;
    m_comboFindWhat->clear();
    m_comboFindWhat->addItems(history);
    m_updatingHistory = false;
    m_comboFindWhat->setMinimumWidth(50);
    m_findOptionsVisible = get(kKeyFindOptionsVisible, false).toBool();
    m_resultOptionsVisible = get(kKeyResultOptionsVisible, false).toBool();
    m_options.WholeWord = get(kKeyWholeWord, false).toBool();
    m_options.MatchCase = get(kKeyMatchCase, false).toBool();
    m_options.UseRegexp = get(kKeyUseRegexp, false).toBool();
    m_showFilePaths = get(kKeyShowFilePaths, true).toBool();
    m_findWhat = get(kKeyFindWhat, QString()).toString();
    const int lookIn = get(kKeyLookIn, 0).toInt();
    // A stored index outside the table falls back to the current document: with three items 0 to 2
    // are accepted, while -1 or 3 becomes 0.
    m_lookIn = lookIn >= 0 && lookIn < int(std::size(kLookInItems)) ? lookIn : 0;
}

// Writes the members, not the check boxes, which is enough because each state slot copies its box
// into its member at once.
void CFindReplaceDialog::SaveState()
{
    const auto set = [](const QString &key, const QVariant &value) {
        CSettingsStore::SetValue(kFindSettingsGroup, key, value);
    };
    set(kKeyHistory, GetHistory());
    set(kKeyFindOptionsVisible, m_findOptionsVisible);
    set(kKeyResultOptionsVisible, m_resultOptionsVisible);
    set(kKeyWholeWord, m_options.WholeWord);
    set(kKeyMatchCase, m_options.MatchCase);
    set(kKeyUseRegexp, m_options.UseRegexp);
    set(kKeyShowFilePaths, m_showFilePaths);
    set(kKeyFindWhat, m_findWhat);
    set(kKeyLookIn, m_lookIn);
}

QStringList CFindReplaceDialog::GetHistory() const
{
    return CComboBox::GetItemTexts(m_comboFindWhat);
}

// The member takes any index, but the box follows only a valid one. An index outside the box
// leaves the scope without documents, as GetDocumentList then returns an empty list.
void CFindReplaceDialog::SetLookIn(int Index)
{
    m_lookIn = Index;
    if (m_comboLookIn->currentIndex() != Index && Index >= 0 && Index < m_comboLookIn->count())
        m_comboLookIn->setCurrentIndex(Index);
}

// Read afresh by each step of a search instead of being cached, so a change of scope or of the
// lists takes effect at the next document.
QStringList CFindReplaceDialog::GetDocumentList() const
{
    switch (m_lookIn) {
    case LOOK_IN_CURRENT_DOCUMENT: return m_currentDocs;
    case LOOK_IN_OPEN_DOCUMENTS: return m_openDocs;
    case LOOK_IN_PROJECT: return m_projectFiles;
    default: return {};
    }
}

// Pushes the members into the controls. Each setter may fire its slot, which writes the same value
// back, so no signal blocking is needed for the check boxes and the scope.
void CFindReplaceDialog::UpdateControls()
{
    m_checkMatchCase->setChecked(m_options.MatchCase);
    m_checkWholeWord->setChecked(m_options.WholeWord);
    m_checkUseRegexp->setChecked(m_options.UseRegexp);
    m_checkShowFilePaths->setChecked(m_showFilePaths);
    const QString text = m_findWhat;   // the box's text-change slot writes it back
    m_comboFindWhat->setEditText(text);
    m_findWhat = text;
    if (m_lookIn >= 0 && m_lookIn < m_comboLookIn->count())
        m_comboLookIn->setCurrentIndex(m_lookIn);
}

void CFindReplaceDialog::UpdateOptionSections()
{
    m_frameFindOptions->setVisible(m_findOptionsVisible);
    m_frameResultOptions->setVisible(m_resultOptionsVisible);
    const auto icon = [](bool expanded) {
        return GetPixmap(expanded ? QStringLiteral("toggle.png") : QStringLiteral("toggle-expand.png"));
    };
    m_buttonFindOptions->setPixmap(icon(m_findOptionsVisible));
    m_buttonResultOptions->setPixmap(icon(m_resultOptionsVisible));
}

bool CFindReplaceDialog::eventFilter(QObject *pObject, QEvent *pEvent)
{
    if (pEvent->type() == QEvent::MouseButtonPress) {
        if (pObject == m_buttonFindOptions) {
            m_findOptionsVisible = !m_findOptionsVisible;
            UpdateOptionSections();
        } else if (pObject == m_buttonResultOptions) {
            m_resultOptionsVisible = !m_resultOptionsVisible;
            UpdateOptionSections();
        }
        // The press is only observed, so the widget still gets it; returning true would stop mouse
        // clicks from placing the cursor in the search text.
        return false;
    }
    if (pEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(pEvent)->key();
        // Consumed here, so that neither the combo box nor the dialog handles the same Return
        // again.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OnButtonFindNextClicked();
            return true;
        }
    }
    return CDialog::eventFilter(pObject, pEvent);
}

void CFindReplaceDialog::showEvent(QShowEvent *pEvent)
{
    CDialog::showEvent(pEvent);
    CenterOnParent(this);
    // With the old text selected, typing replaces it at once while Return repeats the last search.
    m_comboFindWhat->lineEdit()->selectAll();
    m_comboFindWhat->setFocus();
    m_comboFindWhat->setMinimumWidth(40);
}

// --- Slots of the controls ------------------------------------------------------------

void CFindReplaceDialog::OnButtonCloseClicked()
{
    close();
}

void CFindReplaceDialog::OnButtonFindNextClicked()
{
    // The source window's action does the search, so F3 and the button agree.
    (void)GuiAction::Trigger(ACTION_SRC_FIND_NEXT);
}

void CFindReplaceDialog::OnButtonFindPrevClicked()
{
    (void)GuiAction::Trigger(ACTION_SRC_FIND_PREV);
}

void CFindReplaceDialog::OnButtonFindAllClicked()
{
    FindAll();
}

void CFindReplaceDialog::OnCheckboxMatchWholeWordStateChanged()
{
    m_options.WholeWord = m_checkWholeWord->isChecked();
}

void CFindReplaceDialog::OnCheckboxMatchCaseStateChanged()
{
    m_options.MatchCase = m_checkMatchCase->isChecked();
}

void CFindReplaceDialog::OnCheckboxUseRegexpStateChanged()
{
    m_options.UseRegexp = m_checkUseRegexp->isChecked();
}

void CFindReplaceDialog::OnCheckboxShowFilePathsStateChanged()
{
    m_showFilePaths = m_checkShowFilePaths->isChecked();
}

void CFindReplaceDialog::OnComboboxFindWhatTextChanged()
{
    // Changes made by the program while it edits the history list must not replace the search
    // text.
    if (!m_updatingHistory)
        m_findWhat = m_comboFindWhat->currentText();
}

void CFindReplaceDialog::OnComboboxLookInTextChanged()
{
    m_lookIn = m_comboLookIn->currentIndex();
}

// --- Find Next and Find Prev ----------------------------------------------------------

QString CFindReplaceDialog::GetDocumentText(const QString &FilePath)
{
    // A document open in a tab is searched as it stands there, unsaved edits included; any other
    // is read from disk. FindAll makes the same choice for its job.
    CSourceWindow *source = CSourceWindow::GetInstance();
    if (source && source->GetTabNumber(FilePath) != -1)
        return source->GetDocText(FilePath);
    return ReadTextFile(FilePath);
}

void CFindReplaceDialog::LoadDocument(int Index)
{
    const QStringList list = GetDocumentList();
    if (Index >= 0 && Index < list.size()) {
        m_searchDoc->setPlainText(GetDocumentText(list[Index]));
        // The path travels with the text, so FindMatch can report which file matched after the
        // search has moved on through several documents.
        m_searchDoc->setMetaInformation(QTextDocument::DocumentUrl, list[Index]);
    } else {
        m_searchDoc->clear();
        m_searchDoc->setMetaInformation(QTextDocument::DocumentUrl, QString());
    }
    // A fresh cursor at the start of the new text; callers that search backwards or from a
    // position move it afterwards.
    m_searchCursor = QTextCursor(m_searchDoc);
}

// Pos counts from zero: (4, 2) is the fifth character of the third line, and negative values count
// as 0. An empty or unlisted path keeps m_docIndex; if that is still -1, an empty document is
// loaded and the search moves on to the first file of the list.
void CFindReplaceDialog::SetSearchStart(const QString &FilePath, QPoint Pos)
{
    const QStringList list = GetDocumentList();
    const qsizetype index = FilePath.isEmpty() ? -1 : list.indexOf(FilePath);
    if (index >= 0)
        m_docIndex = int(index);
    LoadDocument(m_docIndex);
    m_searchCursor.movePosition(QTextCursor::Start);
    m_searchCursor.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, std::max(Pos.y(), 0));
    m_searchCursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, std::max(Pos.x(), 0));
}

void CFindReplaceDialog::LoadNextDocument()
{
    // The index wraps around: with three documents 2 is followed by 0, and the initial -1 also
    // leads to 0. With an empty list nothing changes, and the caller's loop has to end by its own
    // count.
    const QStringList list = GetDocumentList();
    if (list.isEmpty())
        return;
    // Documents are taken in list order, also when searching backwards.
    m_docIndex = (m_docIndex + 1) % int(list.size());
    LoadDocument(m_docIndex);
    m_searchCursor.movePosition(m_backward ? QTextCursor::End : QTextCursor::Start);
}

bool CFindReplaceDialog::FindInDocuments()
{
    // The pattern carries case and whole words (one definition of a word
    // for Find Next and Find All: the document's own flag ignores "_").
    const QRegularExpression pattern = TextSearch::BuildPattern(m_findWhat, m_options, true);
    QTextDocument::FindFlags flags;
    if (m_backward)
        flags |= QTextDocument::FindBackward;
    // The document's search sets the expression's case option from this
    // flag, whatever the pattern says: without it Match Case is lost.
    if (m_options.MatchCase)
        flags |= QTextDocument::FindCaseSensitively;
    // With three documents and a start in document 1, the passes search 1 from the cursor, then 2,
    // 0 and 1 again in full. With a single document the second pass is the wrap-around. With none
    // there is one pass, over an empty text.
    const int n = int(GetDocumentList().size());
    // n + 1 passes: the starting document again, for a match before the start.
    for (int pass = 0; pass <= n; ++pass) {
        const QTextCursor found = m_searchDoc->find(pattern, m_searchCursor, flags);
        // An empty match, which an expression such as "x*" can give, has no selection to show and
        // counts as not found.
        if (!found.isNull() && found.hasSelection()) {
            m_searchCursor = found;
            return true;
        }
        LoadNextDocument();
    }
    return false;
}

void CFindReplaceDialog::AddToHistory(bool MarkUpdating)
{
    // m_searchedTexts holds the texts searched with this dialog, not the restored history, so each
    // text is inserted at most once in the dialog's lifetime.
    if (m_findWhat.isEmpty() || m_searchedTexts.contains(m_findWhat))
        return;
    const QString text = m_findWhat;
    m_searchedTexts.append(text);
    // When set, the text slot ignores the signals of the insertion and m_findWhat stays as
    // searched. When clear, the slot may take over what the box now shows.
    m_updatingHistory = MarkUpdating;
    m_comboFindWhat->insertItem(0, text);
    m_updatingHistory = false;
}

// An empty Text repeats the last search text. The result is reported through MatchFound or a
// status bar message, and the text enters the history even when nothing was found.
bool CFindReplaceDialog::FindMatch(const QString &Text, const QString &FilePath, QPoint Pos)
{
    if (!Text.isEmpty())
        m_findWhat = Text;
    if (m_findWhat.isEmpty())
        return false;
    SetSearchStart(FilePath, Pos);
    const bool found = FindInDocuments();
    if (found) {
        const int start = m_searchCursor.selectionStart();
        const QTextBlock block = m_searchDoc->findBlock(start);
        emit MatchFound(m_searchDoc->metaInformation(QTextDocument::DocumentUrl), block.blockNumber() + 1,
                        start - block.position(), m_searchCursor.selectionEnd() - start);
    } else {
        CStatusBar::_GetSingleton()->showMessage(QStringLiteral("no occurence of \"%0\" found.").arg(m_findWhat));
    }
    AddToHistory(true);
    return found;
}

// --- Find All -------------------------------------------------------------------------

QString CFindReplaceDialog::GetFindAllSummary() const
{
    // Builds the heading of the results from the options in force, for example: Find all 'foo',
    // Match Case, Show filepaths, Current Document.
    QString text = QStringLiteral("Find all '") + m_findWhat + QLatin1Char('\'');
    if (m_options.MatchCase)
        text += QStringLiteral(", Match Case");
    if (m_options.WholeWord)
        text += QStringLiteral(", Whole Word");
    if (m_options.UseRegexp)
        text += QStringLiteral(", Use Regexp");
    if (m_showFilePaths)
        text += QStringLiteral(", Show filepaths");
    text += QStringLiteral(", ") + m_comboLookIn->currentText();
    // Through the 8-bit form, as the rest of the program's output.
    return QString::fromLocal8Bit(text.toLocal8Bit());
}

void CFindReplaceDialog::FindAll()
{
    if (m_findWhat.isEmpty())
        return;
    if (m_job) {
        // A new Find All replaces a running one; its results are dropped.
        CFindAllJob *old = m_job;
        // The member is cleared and the signals are cut before the delete, which waits for the
        // search to stop. A result already queued can still arrive; OnFindAllFinished rejects it
        // by its sender.
        m_job = nullptr;
        disconnect(old, nullptr, this, nullptr);
        delete old;
        CStatusBar::_GetSingleton()->EndProgress();
    }
    CFindResultsWindow *results = CFindResultsWindow::_GetSingleton();
    results->Clear();
    results->SetShowFilePaths(m_showFilePaths);
    results->AppendText(GetFindAllSummary());
    // A docked results window is shown through its dock. Without a dock it is shown directly only
    // if it is a window of its own; inside some other parent its visibility is left alone.
    if (CDockWindow *dock = results->GetDock()) {
        dock->show();
        dock->raise();
    } else if (!results->parentWidget()) {
        results->show();
        results->raise();
    }
    results->setFocus();

    // Puts the Find Next state back to the first document of the scope, so no cursor from an
    // earlier search survives. The job below does not use this document.
    m_docIndex = -1;
    m_searchDoc->clear();
    m_searchCursor = QTextCursor(m_searchDoc);
    m_searchCursor.movePosition(m_backward ? QTextCursor::End : QTextCursor::Start);
    UpdateControls();
    LoadNextDocument();

    // Open documents are searched as shown (unsaved edits included): their
    // texts are taken here, in the GUI thread; other files are read by the search.
    m_jobPaths = GetDocumentList();
    QList<FIND_DOCUMENT> documents;
    documents.reserve(m_jobPaths.size());
    CSourceWindow *source = CSourceWindow::GetInstance();
    for (const QString &path : m_jobPaths) {
        FIND_DOCUMENT doc;
        doc.Path = path;
        if (source && source->GetTabNumber(path) != -1) {
            doc.Text = source->GetDocText(path);
            // Tells an open document that is empty from one whose text the job must still read.
            doc.HasText = true;
        }
        documents.append(doc);
    }
    auto *job = new CFindAllJob(documents, TextSearch::BuildPattern(m_findWhat, m_options), this);
    m_job = job;
    // Queued, so both slots run later from the event loop of the dialog's thread and never inside
    // Start. They are connected before Start so that no signal is missed.
    connect(job, &CFindAllJob::Progress, this, &CFindReplaceDialog::OnFindAllProgress, Qt::QueuedConnection);
    connect(job, &CFindAllJob::Finished, this, &CFindReplaceDialog::OnFindAllFinished, Qt::QueuedConnection);
    CStatusBar *bar = CStatusBar::_GetSingleton();
    bar->SetProgressMessage(QStringLiteral("Find All..."));
    // The range has at least one step, even when the scope holds no documents.
    bar->StartProgress(0, std::max(int(documents.size()), 1));
    job->Start();
}

void CFindReplaceDialog::OnFindAllProgress(int Done, int)
{
    CStatusBar *bar = CStatusBar::_GetSingleton();
    bar->SetProgressValue(Done);
    // Cancelling is polled: it takes effect at the next progress signal. m_job stays set, because
    // OnFindAllFinished still has to end the progress display and release the job. It can be null
    // here if a progress signal arrives late.
    if (bar->WasCanceled() && m_job)
        m_job->Cancel();
}

void CFindReplaceDialog::OnFindAllFinished(const QVector<FIND_RESULT> &Results)
{
    CFindAllJob *job = m_job;
    if (!job || sender() != job)
        return;   // a replaced search
    const bool canceled = job->IsCanceled();
    m_job = nullptr;
    // Not deleted directly, because the job is the sender of the signal being handled.
    job->deleteLater();
    CStatusBar *bar = CStatusBar::_GetSingleton();
    bar->EndProgress();
    CFindResultsWindow *results = CFindResultsWindow::_GetSingleton();
    // The paths are the list saved when the job started, so the results still belong to the right
    // files if the scope has changed meanwhile. A cancelled search shows what it had found.
    results->AddResults(m_jobPaths, Results);
    results->AppendText(QStringLiteral("Matching Lines: ") + QString::number(Results.size()));
    if (canceled)
        bar->showMessage(QStringLiteral("Find All cancelled: the results are incomplete."));
    AddToHistory(false);
    close();
    // Sent last, when the results are filled in, m_job is clear and the dialog is closed, so a
    // receiver may start another search.
    emit FindAllFinished(int(Results.size()));
}

void CFindReplaceDialog::WaitForFindAll()
{
    // Finished arrives through the event queue, so a plain blocking wait would never end. Other
    // events run here too: if one of them starts a new Find All, the loop waits for that one as
    // well. Returns at once when no job is running.
    while (m_job)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
