// CSourceWindow: the header bar's scope and function boxes, their filling, choices, lock and hover showing.
#include "ui/code/SourceWindow.h"

#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "ui/framework/Pixmaps.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QMap>
#include <QTabWidget>

#include <iterator>

namespace {

constexpr int kTagSubprogram = 46;
constexpr int kTagInlinedSubroutine = 29;
constexpr int kTagClass = 2;
constexpr int kTagNamespace = 57;

// Marks the function box's entry of an inlined function the PC line is shown
// in: the box lists the functions with code of their own, which an inlined
// function has not, so the entry is there only while the PC line is in it.
constexpr int kShownInlineRole = Qt::UserRole + 1;

bool LockHeaderBarPref()
{
    const I32 *value = SysVars[PREF_LOCK_HEADER_BAR].Value;
    return value && *value != 0;
}

} // namespace

QSymList CSourceWindow::GetFuncScopes(const QSymList &Funcs)
{
    static const int kScopeTags[] = {kTagClass, kTagNamespace};
    QSymList scopes;
    for (ELF_SYM_HANDLE func : Funcs)
        for (ELF_SYM_HANDLE scope : ElfApi::FilterSymsByType(ElfApi::GetSymAncestors(func), 2, kScopeTags))
            if (!scopes.contains(scope))
                scopes << scope;
    return scopes;
}

void CSourceWindow::FillSymbolComboBox(QComboBox *Combo, const QSymList &Symbols, bool KeepEqualNames)
{
    if (!Combo)
        return;
    Combo->clear();
    struct ENTRY {
        QString Name;
        QString Icon;
        ELF_SYM_HANDLE Handle;
    };
    QMultiMap<QString, ENTRY> sorted;
    for (ELF_SYM_HANDLE sym : Symbols) {
        const QString name = ElfApi::GetSymName(sym, ElfApi::SYM_NAME_PLAIN);
        QString icon;
        if (ElfApi::IsFuncSym(sym))
            icon = QStringLiteral("function-single.png");
        else if (ElfApi::GetSymType(sym) == kTagClass)
            icon = QStringLiteral("arrow-curve.png");
        else if (ElfApi::GetSymType(sym) == kTagNamespace)
            icon = QStringLiteral("brackets.png");
        const QString key = name.toLower();
        if (!KeepEqualNames)
            sorted.remove(key);
        // Of equal names the one added last comes first.
        sorted.insert(key, ENTRY{name, icon, sym});
    }
    for (auto it = sorted.cbegin(); it != sorted.cend(); ++it)
        Combo->addItem(it->Icon.isEmpty() ? QIcon() : GetIcon(it->Icon), it->Name, QVariant::fromValue<qulonglong>(it->Handle));
    Combo->setMinimumWidth(20);
}

void CSourceWindow::InitHeaderBar(U32 FileNo)
{
    // Each function of the file asks the program database several times (its
    // name, kind and scopes): all of them in one hold of the lock, not one
    // wait each behind a worker's step. The boxes' signals that act are the
    // user's (activated), none of which a filling emits.
    ElfApi::RunLocked([&] { FillHeaderBar(FileNo); });
}

void CSourceWindow::FillHeaderBar(U32 FileNo)
{
    const QString path = ElfApi::GetSrcFilePath(FileNo);
    if (path.isEmpty() || GetTabNumber(path) == -1) {
        m_comboScope->clear();
        m_comboSymbols->clear();
        m_comboScope->setEnabled(false);
        m_comboSymbols->setEnabled(false);
        return;
    }
    FillSymbolComboBox(m_comboScope, GetFuncScopes(ElfApi::GetFileFuncs(FileNo)), false);
    m_comboScope->insertItem(0, GetIcon(QStringLiteral("document-text.png")), QStringLiteral("File Scope"));
    const SRC_FILE_INFO &record = GetFile(path);
    const int scope = m_comboScope->findText(record.ScopeText, Qt::MatchExactly);
    m_comboScope->setCurrentIndex(scope > 0 ? scope : 0);
    const QString symbolText = record.SymbolText;
    OnComboBoxScopeIndexChanged();
    const int symbol = m_comboSymbols->findText(symbolText, Qt::MatchExactly);
    m_comboSymbols->setCurrentIndex(symbol > 0 ? symbol : 0);
    m_comboScope->setEnabled(m_comboScope->count() > 1);
    m_comboSymbols->setEnabled(m_comboSymbols->count() > 1);
}

void CSourceWindow::SetHeaderBarSelection(ELF_SYM_HANDLE hSymbol)
{
    if (!m_comboSymbols || !ElfApi::IsFuncSym(hSymbol))
        return;
    const QString name = ElfApi::GetSymName(hSymbol, ElfApi::SYM_NAME_PLAIN);
    const int added = m_comboSymbols->findData(true, kShownInlineRole);
    if (added >= 0 && m_comboSymbols->itemText(added) != name)
        m_comboSymbols->removeItem(added);
    int index = m_comboSymbols->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // The PC line in an inlined body names that function, as gdb names the
    // frame, though the box has no entry of its own for it: one is added in
    // the box's order.
    if (index < 0 && !name.isEmpty() && ElfApi::GetSymType(hSymbol) == kTagInlinedSubroutine) {
        const QString key = name.toLower();
        index = 0;
        while (index < m_comboSymbols->count() && m_comboSymbols->itemText(index).toLower() <= key)
            ++index;
        m_comboSymbols->insertItem(index, GetIcon(QStringLiteral("function-single.png")), name,
                                   QVariant::fromValue<qulonglong>(hSymbol));
        m_comboSymbols->setItemData(index, true, kShownInlineRole);
        m_comboSymbols->setEnabled(m_comboSymbols->count() > 1);
    }
    if (index >= 0)
        m_comboSymbols->setCurrentIndex(index);
}

void CSourceWindow::OnComboBoxScopeIndexChanged()
{
    const U32 fileNo = m_editor->GetFileNo();
    const ELF_SYM_HANDLE scope = ELF_SYM_HANDLE(m_comboScope->currentData().toULongLong());
    if (SRC_FILE_INFO *active = ActiveRecord())
        active->ScopeText = m_comboScope->currentText();
    static const int kSubprogram[] = {kTagSubprogram};
    QSymList funcs = ElfApi::FilterSymsByType(ElfApi::GetFileFuncs(fileNo), 1, kSubprogram);
    if (scope)
        funcs = ElfApi::FilterSymsByScope(funcs, scope);
    FillSymbolComboBox(m_comboSymbols, funcs, true);
    m_comboSymbols->setEnabled(m_comboSymbols->count() > 1);
}

void CSourceWindow::OnComboBoxSymbolsIndexChanged()
{
    const ELF_SYM_HANDLE symbol = ELF_SYM_HANDLE(m_comboSymbols->currentData().toULongLong());
    // An inlined function's entry goes to its definition, not to the call.
    const CSrcLoc loc = !symbol ? CSrcLoc()
                      : ElfApi::GetSymType(symbol) == kTagInlinedSubroutine ? ElfApi::GetSymDeclSrcLoc(symbol)
                                                                            : ElfApi::GetSymSrcLoc(symbol);
    if (SRC_FILE_INFO *active = ActiveRecord())
        active->SymbolText = m_comboSymbols->currentText();
    if (loc.IsValid() && loc.File != 0xFFFFFFFF) {
        SelectLocation(loc, true);
        OnHeaderBarUpdateTimerTimeout();
    }
}

// --- Lock and hover ------------------------------------------------------------------------

void CSourceWindow::SetHeaderBarLocked(bool Locked)
{
    m_headerBarUpdateTimer.stop();
    m_headerBar->setVisible(Locked);
    AdjustHeaderBarLeftMargin();
}

void CSourceWindow::AdjustHeaderBarLeftMargin()
{
    auto *spacer = findChild<QWidget *>(QStringLiteral("spacerWidget"));
    if (!spacer)
        return;
    const int rowHeight = m_editor ? m_editor->GetLineHeight() : 0;
    spacer->setFixedWidth(LockHeaderBarPref() ? 0 : (rowHeight > 0 ? rowHeight + 1 : 2));
}

void CSourceWindow::OnActionLockHeaderBarTriggered()
{
    QAction *action = SrcAction("actionSrcLockHeaderBar");
    if (!action)
        return;
    (void)GuiAction::Perform(ACTION_EDIT_PREFERENCE, QStringLiteral("PREF_LOCK_HEADER_BAR"),
                             action->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

QRect CSourceWindow::GetHeaderBarHoverRect() const
{
    const QWidget *central = centralWidget();
    if (!central)
        return QRect();
    const QPoint p1 = central->mapToGlobal(QPoint(0, 0));
    const QPoint p2 =
        central->mapToGlobal(QPoint(width() - 50, m_tabWidget->height() - 1 + m_headerBar->sizeHint().height()));
    return QRect(QPoint(p1.x() - 2, p1.y() + 2), QPoint(p2.x() + 1, p2.y() + 1));
}

void CSourceWindow::OnHeaderBarUpdateTimerTimeout()
{
    if (!HasFocus())
        return;
    const bool listShown = (m_comboScope->view() && m_comboScope->view()->isVisible())
                           || (m_comboSymbols->view() && m_comboSymbols->view()->isVisible());
    const bool show = GetHeaderBarHoverRect().contains(QCursor::pos()) || LockHeaderBarPref() || listShown;
    if (show != m_headerBar->isVisible())
        m_headerBar->setVisible(show);
    if (show)
        m_headerBarUpdateTimer.start();
}
