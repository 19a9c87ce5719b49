// CSortFilter: the proxy between a table window's model and its view, sorting by per-model rules.
#pragma once

#include "foundation/Types.h"

#include <QSortFilterProxyModel>

#include <vector>

class CTableModel;
class QTreeView;

// Sorts rows by rules chosen from the column flags and, for five data models
// (by object name), by rules of their own; fixed rows stay last in both
// directions. Filtering of the top-level rows by column rules builds on
// filterAcceptsRow, which here accepts every row.
// Thread: GUI. Owner: the data model (its QObject parent).
class CSortFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    CSortFilter(CTableModel *pModel, QTreeView *pView);

    QTreeView *GetView() const { return m_view; }
    CTableModel *GetSourceModel() const { return m_sourceModel; }

    // The data model's column flags; 0x01 without data model.
    U8 GetColumnFlags(const QModelIndex &Index) const;
    U8 GetColumnFlags(int Col) const;
    int GetColumnDisplayFormat(int Col) const;
    bool IsFixedRow(const QModelIndex &Index) const;
    // Drops the filter-match marks, filters again and sorts again.
    void Refilter();

    // The comparisons; Left and Right are data-model indexes of the sort column.
    bool CompareText(const QModelIndex &Left, const QModelIndex &Right) const;
    bool CompareNumbers(const QModelIndex &Left, const QModelIndex &Right) const;
    bool CompareSymbols(const QModelIndex &Left, const QModelIndex &Right) const;
    bool CompareFunctions(const QModelIndex &Left, const QModelIndex &Right) const;
    bool CompareSrcFiles(const QModelIndex &Left, const QModelIndex &Right) const;
    bool CompareCodeProfile(const QModelIndex &Left, const QModelIndex &Right) const;
    bool CompareCallGraph(const QModelIndex &Left, const QModelIndex &Right) const;

    // A cell text read as a number: C prefixes (0x hexadecimal, a leading 0
    // octal); digit-group separators (U+2008) are removed. False for an
    // empty text or no number.
    static bool ReadCellInteger(const QString &Text, I64 *pValue);
    static bool ReadCellDouble(const QString &Text, double *pValue);

    // Sorts again also when column and order are the current ones.
    void sort(int Column, Qt::SortOrder Order = Qt::AscendingOrder) override;

protected:
    bool lessThan(const QModelIndex &Left, const QModelIndex &Right) const override;
    bool filterAcceptsRow(int SourceRow, const QModelIndex &SourceParent) const override;

private:
    // The group-first rule: the flagged row comes first in both directions.
    // Returns false when both or neither are flagged (then *pResult is untouched).
    bool GroupFirst(const QModelIndex &Left, const QModelIndex &Right, bool *pResult) const;
    bool IsAscending() const;
    void UpdateModelRule();
    U8 SortColumnFlags(const QModelIndex &Left) const;

    // The comparison a data model's object name selects; looked up when the
    // name changes, not on each of the n log n comparisons of a sort.
    enum MODEL_RULE { RULE_BY_FLAGS, RULE_SYMBOLS, RULE_FUNCTIONS, RULE_SRC_FILES, RULE_CODE_PROFILE, RULE_CALL_GRAPH };
    MODEL_RULE m_modelRule = RULE_BY_FLAGS;
    // The sort column's flags, read once per sort.
    int m_flagsColumn = -1;
    U8 m_flags = 0;

    // What the comparisons read of one top-level row, gathered once before a
    // sort of a model sorted by the column flags: a sort makes n log n
    // comparisons, and reading the roles and parsing the cell texts on each
    // would cost more than the sort itself. Used only while sort() runs, so
    // no data change can make it stale.
    struct SORT_KEY {
        QString text;
        I64 rawInteger = 0;  // the raw value when not a double
        double rawReal = 0;  // the raw value when a double
        double raw2 = 0;
        bool rawValid = false;
        bool rawIsReal = false;
        bool raw2Valid = false;
        I64 integer = 0;
        double real = 0;
        int check = 0;
        bool fixed = false;
        bool integerOk = false;
        bool realOk = false;
        bool checkOk = false;
    };
    void BuildSortKeys(int Column);
    SORT_KEY MakeSortKey(const QModelIndex &Index, bool Numbers) const;
    bool CompareByFlags(const QModelIndex &Left, const QModelIndex &Right, U8 Flags) const;
    const SORT_KEY *SortKey(const QModelIndex &Index) const;
    bool CompareNumberKeys(const SORT_KEY &l, const SORT_KEY &r, const QModelIndex &Left,
                           const QModelIndex &Right) const;
    std::vector<SORT_KEY> m_keys;
    int m_keyColumn = -1;

    QTreeView *m_view = nullptr;
    CTableModel *m_sourceModel = nullptr;
};
