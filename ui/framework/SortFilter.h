// CSortFilter: the proxy between a table window's model and its view, sorting by per-model rules.
#pragma once

#include "foundation/Types.h"

#include <QMap>
#include <QSortFilterProxyModel>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CTableModel;
class QTreeView;

// Each text's place in the case-insensitive order of QString::compare
// (equal places for equal texts, the places of an order kept stable); it
// reads nothing but the texts, on any thread.
std::vector<int> RankTexts(const std::vector<QString> &Texts);

// One column's filter as the user typed it, and what it was read as. A
// column without a rule, or whose text is "*", is not filtered.
struct FILTER_RULE {
    U8 set = 0;       // 1 in a rule made from a text, 0 in the default rule
    int numeric = 0;  // 1 when the text gave a valid numeric range
    int base = 0;     // the column's display format when the rule was made; 16 reads hexadecimal
    int flags = 0;    // the column flags when the rule was made
    double max = 0;   // upper bound of the range, included
    double min = 0;   // lower bound, included
    QString text;     // the filter text as typed
};

// Where a wildcard pattern matched a cell text; Position -1: no match.
struct FILTER_MATCH {
    int Position = -1;
    int Length = 0;
};

// Sorts rows by rules chosen from the column flags and, for five data models
// (by object name), by rules of their own; fixed rows stay last in both
// directions; rows the data model ranked ahead (CTableModel::GetSortRank)
// compare by their ranks instead. It hides the top-level rows that fail a column's filter rule
// (wildcard patterns on text columns, ranges and comparisons on numeric
// ones) and marks the matched part of each text cell.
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
    // Drops the filter-match marks, filters again and sorts again. A model of
    // at least GetAsyncFilterRows() top-level rows is filtered on a pool
    // thread from a copy of the filtered columns' cells (kept until the data
    // model changes), together with the sort column's ranks when they are
    // missing and the accepted rows' order by the ranks; the view takes the
    // accepted rows in one step once they are in, Qt's sort then comparing
    // their places, and until then shows the rows of the filter before. A
    // newer refilter drops an older one's answer, and an order found for
    // another sort is not taken.
    void Refilter();
    // A refilter on the pool thread not yet taken in.
    bool IsFilterPending() const { return m_filterPending; }
    static int GetAsyncFilterRows();
    // Tests take the pool thread's path with a few rows; 0 restores the default.
    static void SetAsyncFilterRows(int Rows);

    // --- Column filters ---
    // An empty Text or "*" removes the column's rule; the same text again
    // changes nothing; any other text replaces the rule and filters again.
    void SetFilter(int Col, QString Text);
    // The rule's text; "*" when the column has none.
    QString GetFilter(int Col) const;
    // A copy of the column's rule; without one the default rule (set 0,
    // numeric for a number column, text "*").
    FILTER_RULE GetFilterRule(int Col) const;
    // False unless the column has a set, numeric rule.
    bool GetFilterRange(int Col, double &Min, double &Max) const;
    // Stores a rule made elsewhere (the Set Filter dialog) as it is, or
    // removes the column's rule when it is not set; the caller refilters.
    void SetFilterRule(int Col, const FILTER_RULE &Rule);
    void ClearFilters();
    bool HasFilters() const { return !m_rules.isEmpty(); }
    // The part of a data-model cell its column's text rule matched, as the
    // cell is painted marked; false for a cell no rule marks. Found when
    // asked, for the few cells painted, not for every row at each keystroke.
    bool GetFilterMatch(const QModelIndex &SourceIndex, FILTER_MATCH *pMatch) const;

    // The rule a text makes on a column with these flags and display format:
    // floating-point columns read a double range, number columns an integer
    // range in Base, text columns keep the text as a wildcard pattern.
    static FILTER_RULE ParseFilterRule(const QString &Text, int Flags, int Base);
    // "a-b", "<=v", ">=v", ">v", "<v" or "v"; a minus sign that leads a
    // number (at the start, after an operator, or in an exponent) is the
    // number's own, so negative values and 1e-5 read. False when a value
    // does not read; Min and Max are then untouched.
    static bool ParseIntRange(const QString &Text, int Base, double &Min, double &Max);
    static bool ParseDoubleRange(const QString &Text, double &Min, double &Max);
    // Case-insensitive: "*x*" contains, "*x" ends with, "x*" starts with,
    // otherwise contains; a "*" inside the pattern is an ordinary character.
    static FILTER_MATCH MatchWildcard(const QString &Cell, const QString &Pattern);
    // The text going to the proxy with the bar's "≤" and "≥" turned back
    // into "<=" and ">=", and the other way round.
    static QString ToRuleText(QString BarText);
    static QString ToBarText(QString RuleText);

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
    // Qt's proxy sorts all rows at once when dynamic sorting comes on: the
    // rows are ranked first, as for a sort asked for, unless PrepareRanks
    // ranked them since the data model last changed.
    void SetDynamicSortFilter(bool Enable);
    // Until SetDynamicSortFilter(true) or a reset of the data model: dynamic
    // sorting off, and rows that arrive keep the data model's order, as does
    // a sort asked for meanwhile. Qt's proxy sorts each batch of rows
    // inserted by its cells even without dynamic sorting, which a model that
    // fills in steps and sorts once at the end pays for twice.
    void DeferSort();
    // Ranks the rows by the sort column ahead of turning dynamic sorting on,
    // so that a large model's ranking and Qt's sort are two pauses of the
    // GUI thread instead of one twice as long.
    void PrepareRanks();
    // The same with the order of a text column found on a pool thread: the
    // cells are read on the GUI thread in slices of about SliceNs (at least
    // 256 rows each) with the event loop between, and Done runs there once
    // the ranks are in. A number column, whose ties read the data model, is
    // ranked now and Done runs at once. A change of the data model meanwhile
    // drops the late ranks; Done runs all the same, unless the proxy went.
    void PrepareRanksAsync(std::function<void()> Done, qint64 SliceNs = 8000000);

signals:
    // A refilter's accepted rows are in the view (at once for a small model).
    void FilterApplied();

protected:
    bool lessThan(const QModelIndex &Left, const QModelIndex &Right) const override;
    bool filterAcceptsRow(int SourceRow, const QModelIndex &SourceParent) const override;

private:
    // What a filter rule reads of one cell: the text, the raw value of a
    // number column (the text only when it has none) and the fixed flag.
    struct FILTER_CELL {
        QString text;
        I64 rawInteger = 0;
        double rawReal = 0;
        bool rawValid = false;
        bool fixed = false;
    };
    FILTER_CELL ReadFilterCell(const QModelIndex &Index, U8 Flags) const;
    // Whether the cell passes its column's rule; reads nothing else, on any thread.
    static bool CellPasses(const FILTER_RULE &Rule, U8 Flags, const FILTER_CELL &Cell);
    // A rule of an existing column with a text other than "*".
    static bool IsRuleInForce(int Col, const FILTER_RULE &Rule, int Columns);
    static bool MatchIntRange(const FILTER_CELL &Cell, const FILTER_RULE &Rule, int Base);
    static bool MatchDoubleRange(const FILTER_CELL &Cell, const FILTER_RULE &Rule);
    void DropFilterCells();
    // Small models filter now; a large one's cells are read in steps, then
    // LaunchFilterPass hands the rules and the cells to a pool thread.
    void StartFilterPass();
    void ReadFilterCellsStep(U64 Pass);
    void LaunchFilterPass(int Rows);
    // Whether a pass finds the sort column's ranks: a text column without them.
    bool RanksOnPoolThread(int Column) const;
    // A top-level row's key in the view's order, beside its index id: one
    // read per row of a comparison, which Qt's sort makes in random order.
    struct ROW_PLACE {
        I64 key = 0;
        quintptr id = 0;
    };
    // What a pass orders the accepted rows by, as lessThan compares them:
    // the data model's ranks, or the proxy's with the fixed and group rules.
    struct PASS_ORDER {
        int column = -1;   // -1: the pass leaves the order to Qt's sort
        bool ascending = true;
        bool ownRanks = false;
        std::shared_ptr<const std::vector<quintptr>> ids;
        std::shared_ptr<const std::vector<std::pair<I64, I64>>> modelRanks;
        std::vector<int> ranks;
        std::vector<char> fixed;
        std::vector<char> group;
    };
    // A pass's answer, filled on the pool thread and taken in on the GUI thread.
    struct PASS_ANSWER {
        U64 pass = 0;
        U64 cellGeneration = 0;
        U64 rankGeneration = 0;
        std::vector<char> accepted;
        int rankColumn = -1;   // the text column ranked on the pool thread, or -1
        std::vector<int> ranks;
        std::vector<char> fixed;
        PASS_ORDER order;
        std::vector<ROW_PLACE> places;
    };
    // How a pass will order its rows, from what the GUI thread has read;
    // column -1 when the rules compare anything beyond the ranks.
    PASS_ORDER PlanPassOrder(int Column, int Rows);
    // Each accepted row's key in the view's order: a stable sort of the
    // accepted rows, in the data model's order, by the rule lessThan follows,
    // the view's direction included, so Qt's sort by the keys ends in the
    // order it would find comparing the rows. Reads nothing else, on any thread.
    static std::vector<ROW_PLACE> PlaceAccepted(const PASS_ORDER &Order, const std::vector<char> &Accepted);
    void FinishFilterPass(PASS_ANSWER &Answer);
    // The key of a top-level row of the sort column while a pass's order is
    // being installed; null for any other index.
    const I64 *InstallKeyOf(const QModelIndex &Index) const;
    // Filters and sorts with the rules and accepted rows the proxy has now.
    void ApplyFilter();
    bool SortsByRanks(int Column) const;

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

    // What the comparisons read of one top-level row, gathered once before
    // the rows of a model sorted by the column flags are ranked: a sort makes
    // n log n comparisons, and reading the roles and parsing the cell texts
    // on each would cost more than the sort itself. Dropped once ranked.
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
        bool group = false;  // read for the group rule only
        bool integerOk = false;
        bool realOk = false;
        bool checkOk = false;
    };
    // With Groups, also each row's group and text whatever the column.
    void BuildSortKeys(int Column, bool Groups);
    SORT_KEY MakeSortKey(const QModelIndex &Index, bool Numbers) const;
    bool CompareByFlags(const QModelIndex &Left, const QModelIndex &Right, U8 Flags) const;
    bool CompareNumberKeys(const SORT_KEY &l, const SORT_KEY &r, const QModelIndex &Left,
                           const QModelIndex &Right) const;
    std::vector<SORT_KEY> m_keys;

    // Each top-level row's place in the sort column's ascending order by
    // the column flags (the rule of the call graph's roots too; the symbol
    // windows' rows by group, then the column flags or the text) (equal places where the rules tie) and whether it is a
    // fixed row. Built by one sort of the keys and kept until the data model
    // changes, so a later sort, a change of direction or a filter keystroke
    // compares two integers instead of two cells.
    void BuildRanksIfUsed(int Column);
    // The texts PrepareRanksAsync reads for the pool thread, row by row.
    struct TEXT_READ {
        int Column = -1;
        U64 Generation = 0;
        qint64 SliceNs = 0;
        size_t Next = 0;   // the row read next
        std::vector<QString> Texts;
        std::vector<char> Fixed;
        std::function<void()> Done;
    };
    void ReadTextsStep(const std::shared_ptr<TEXT_READ> &Read);
    // Ranks found on a pool thread by PrepareRanksAsync, with each row's fixed flag.
    void InstallRanks(int Column, std::vector<int> Ranks, const std::vector<char> &Fixed);
    void DropRanks();
    const int *RankOf(const QModelIndex &Index, bool *pFixed, bool *pGroup) const;
    std::vector<int> m_ranks;
    std::vector<char> m_rankFixed;
    std::vector<char> m_rankGroup;
    std::vector<char> m_rankMember;  // a symbol with a parent, in a text column
    std::vector<quintptr> m_rankIds; // the internal id of each ranked row's index
    int m_rankColumn = -1;
    bool m_ranksPrepared = false;   // by PrepareRanks, for the next SetDynamicSortFilter
    bool m_sortDeferred = false;    // DeferSort: top-level rows compare by their data-model row
    U64 m_rankGeneration = 0;       // counts DropRanks: ranks found on a pool thread meanwhile are stale

    // The filter's copies of each column's cells of every top-level row, the
    // first Read of them read so far; dropped with each change of the data
    // model. A pool thread gets a column only once it is wholly read.
    struct CELL_COLUMN {
        std::shared_ptr<std::vector<FILTER_CELL>> cells;
        size_t read = 0;
    };
    std::map<int, CELL_COLUMN> m_filterCells;
    // The sort column as a pass orders by it, read with the cells and
    // dropped with them: each top-level row's index id, and the data
    // model's ranks while it has given them for every row read.
    struct ORDER_COLUMN {
        std::shared_ptr<std::vector<quintptr>> ids;
        std::shared_ptr<std::vector<std::pair<I64, I64>>> modelRanks;
        size_t read = 0;
        bool modelRanked = true;
    };
    std::map<int, ORDER_COLUMN> m_orderCells;
    // The accepted rows' keys of the pass being taken in, which lessThan
    // answers by while Qt's proxy sorts them: the order was found on the
    // pool thread, and Qt's sort then compares two integers per step
    // instead of asking the data model and the rules. Set only for that step.
    std::vector<ROW_PLACE> m_installPlaces;
    int m_installColumn = -1;
    U64 m_cellGeneration = 0;       // counts DropFilterCells: a pass's answer from older cells is stale
    U64 m_passCellGeneration = 0;   // the cells the pass being read started from
    // Each top-level row's answer of the last pass taken in; empty when the
    // rules are asked row by row. Dropped with the cells.
    std::vector<char> m_accepted;
    U64 m_filterPass = 0;       // counts the passes started: only the newest is taken in
    bool m_filterPending = false;

    QTreeView *m_view = nullptr;
    CTableModel *m_sourceModel = nullptr;
    // The filter rule of each filtered column.
    QMap<int, FILTER_RULE> m_rules;
};
