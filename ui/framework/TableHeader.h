// CTableHeader: the column header of the model windows' views and its one-line state text.
#pragma once

#include "foundation/Types.h"

#include <QHeaderView>
#include <QString>

// Shows and hides columns with a signal the column filter bar follows, and
// turns the user's column layout (visible columns in order, widths, sort
// column and order) into a state text and back; project user files keep
// one such line per header. Restoring is split: RestoreState only parses
// into the stored state, ApplyState puts it on screen.
// Thread: GUI. Owner: its tree view.
class CTableHeader : public QHeaderView {
    Q_OBJECT
public:
    // Positions of the state text's keys; number 3 (the count) has none and
    // is never written. Part of the project user file format: never renumber.
    enum STATE_KEYS {
        STATE_TABLE_HEADER = 0,
        STATE_SORT_COL = 1,
        STATE_SORT_ORDER = 2,
        STATE_VISIBLE_COLS = 4,
        STATE_COL_WIDTHS = 5,
    };
    // The text carries at most this many columns and widths.
    static constexpr int kMaxStateColumns = 10;

    explicit CTableHeader(QWidget *pParent);

    QSize sizeHint() const override;

    void SetSectionHidden(int LogicalIdx, bool Hide);
    // The name of the first model window among the parents; else the own object name.
    QString GetOwnerName() const;
    QString GetHeaderText(int LogicalIdx) const;
    // The first logical index with exactly this header text; -1 when none.
    int FindSection(const QString &Text) const;
    int GetVisibleIndex(int LogicalIdx) const;
    // -1 when there is no visible section at that position.
    int GetLogicalIndex(int VisibleIdx) const;

    QString SaveState() const;
    // False, and the stored state unchanged, for a text of another window;
    // false, and the stored state cleared, for one without a usable column.
    bool RestoreState(QString Text);
    bool IsStateValid() const;
    bool ApplyState();

    // The stored state, as RestoreState left it.
    struct STATE {
        U32 OwnerHash = 0;
        int SortColumn = 0;
        int SortOrder = 0;  // Qt::SortOrder
        int VisibleCount = 0;
        int VisibleColumns[16] = {};
        int ColumnWidths[16] = {};
    };
    const STATE &GetStoredState() const { return m_state; }

signals:
    void SectionVisibilityChanged(int LogicalIdx, bool Visible);

private:
    STATE m_state;
};
