// CPreferencesDialog: the pages of preferences, fonts and colours, each change applied at once.
#pragma once

#include "ui/framework/Dialog.h"

#include <QList>
#include <QString>

class CColorBox;
class CFontBox;
class CVariableBox;
class QDialogButtonBox;
class QFrame;
class QLabel;
class QSplitter;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

// A tree of two groups (General, Appearance) chooses one of 14 stacked
// pages: variable boxes on the General pages, a font box and a colour box on
// the Appearance pages. The boxes run their commands as the user changes
// something, so OK and Cancel only close the dialog (Cancel, and Escape,
// give the result 0). The page shown last is kept in the settings. A change
// of the application font closes the dialog with the reopen flag set, so
// that its creator builds it again in the new font.
// Thread: GUI. Owner: the Tools.Preferences handler, which deletes it.
class CPreferencesDialog : public CDialog {
    Q_OBJECT
public:
    // Stack indexes of the pages.
    enum PAGE : int {
        PAGE_GENERAL = 0,
        PAGE_GENERAL_APPLICATION = 1,
        PAGE_APPEARANCE = 9,
        PAGE_APPEARANCE_APPLICATION = 10,
        PAGE_COUNT = 14,
    };
    struct PAGE_INFO {
        QString Title;
        QList<int> VarIds;
        QList<int> ColorIds;
        QList<int> FontIds;
    };

    explicit CPreferencesDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    // Stores the page shown as the one to show next time.
    ~CPreferencesDialog() override;

    // The stack index of a tree item by its texts; -1 for none.
    int GetPageIndex(const QTreeWidgetItem *pItem) const;
    // The first shown item, from the top, with that page index; null when none.
    QTreeWidgetItem *GetTreeItem(int PageIndex) const;
    // Set when the application font changed while the dialog was open.
    bool IsReopenRequested() const { return m_reopen; }
    int GetRecentPage() const { return m_recentPage; }
    int GetCurrentPage() const;
    const QList<PAGE_INFO> &GetPages() const { return m_pages; }

    // Form objects, named as in the form.
    QSplitter *splitter = nullptr;
    QFrame *frameTree = nullptr;
    QTreeWidget *treeWidget = nullptr;
    QFrame *frameSettings = nullptr;
    QFrame *frameTitle = nullptr;
    QLabel *labelPixmap = nullptr;
    QLabel *labelTitle1 = nullptr;
    QLabel *labelSeparator = nullptr;
    QLabel *labelTitle2 = nullptr;
    QFrame *line = nullptr;
    QStackedWidget *stackedWidget = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
    QList<CVariableBox *> variableBoxes;
    QList<CFontBox *> fontBoxes;
    QList<CColorBox *> colorBoxes;

public slots:
    void OnApplicationFontChanged();

protected slots:
    void OnCurrentTreeItemChanged(QTreeWidgetItem *pItem, QTreeWidgetItem *pPrevious);
    void OnButtonAcceptClicked();
    void OnButtonRejectClicked();

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void BuildPageTable();
    void SetupUi();
    QWidget *CreatePage(int index, const QString &objectName);
    void UpdateTitle(QTreeWidgetItem *pItem);

    bool m_reopen = false;
    int m_recentPage = PAGE_GENERAL_APPLICATION;
    QList<PAGE_INFO> m_pages;
};
