// CCodeProfileDataModel: the code profile tree over the program database, its counts, filters and cells.
#pragma once

#include "ui/framework/TableModel.h"
#include "ui/trace/ProfileNode.h"

#include <QHash>

enum CP_OPTIONS : int {
    CP_OPTION_GROUP_BY_FILE = 1,
    CP_OPTION_SORT_WITH_FILTER = 2,
    CP_OPTION_PARENT_RELATIVE_LOAD = 4,
};

// Runs a command of the command table with one text argument; 0, or -1 when
// the command is disabled.
int TriggerActionWithArg(int ActionID, const QString &Text);

// Builds the tree of files (or functions), functions, lines and instructions
// from the program database, counts every node from the code profile
// counters, raw and with the user's load and coverage exclusions, and serves
// it to views in six columns. Function lines are built when an item is about
// to expand or a filter needs them. Index internal pointers are nodes; they
// stay valid until the child list that holds them changes, which happens only
// inside a model reset or a row removal and insertion.
// Thread: GUI. Owner: its window or dialog.
class CCodeProfileDataModel : public CTableModel {
    Q_OBJECT
public:
    enum COLUMNS { COL_NAME, COL_SRC_COVERAGE, COL_INST_COVERAGE, COL_RUN_COUNT, COL_FETCH_COUNT, COL_LOAD, COL_COUNT };

    explicit CCodeProfileDataModel(CModelViewWindow *pWindow);

    // QAbstractItemModel
    QModelIndex index(int Row, int Column, const QModelIndex &Parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &Index) const override;
    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &Parent = QModelIndex()) const override;
    bool removeRows(int Row, int Count, const QModelIndex &Parent = QModelIndex()) override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &Index) const override;
    bool setData(const QModelIndex &Index, const QVariant &Value, int Role = Qt::EditRole) override;

    void Clear() override;

    void Reload(int DeferLines, bool Sort);
    void SetOption(int Option, bool On);
    void UpdateCounts(CProfileNode &Node);
    void UpdateSizes(CProfileNode &Node, bool Filtered, int Step = 0);
    void ApplyFilters(CProfileNode &Node, CP_FILTERS &Filters);
    // ApplyFilters, the filtered sizes when asked, the counts, as one model reset.
    void RunFilters(CP_FILTERS &Filters, bool Sizes);
    void RemoveAllFilters();
    void ClearCounts();
    bool ExpandItem(const QModelIndex &Index);
    void GetExcludedTree(CProfileNode &Out, int Set);
    void SetRoot(const CProfileNode &Node);
    void ToggleFilters();
    void ToggleFilter(const QModelIndex &Index);
    bool IsFlat() const;
    void UpdateCodeRanges();

    // The node of an index; the empty node for an invalid one.
    CProfileNode &GetNode(const QModelIndex &Index) const;
    // Cell texts (also used by the reports and tests).
    QString GetNameText(CProfileNode &Node) const;
    QString GetInstCoverageText(CProfileNode &Node) const;
    QString GetSrcCoverageText(CProfileNode &Node) const;
    QString GetRunCountText(const CProfileNode &Node) const;
    QString GetLoadText(CProfileNode &Node) const;
    float GetBarFraction(CProfileNode &Node, int Column) const;

    // The time stamp that throttles ClearCounts' announcements (tests reset it).
    static void ResetClearCountsClock();

    float MaxLoad = 0;
    float MaxInstCoverage = 0;
    float MaxSrcCoverage = 0;
    CP_FILTERS LoadFilters;
    CP_FILTERS CovFilters;
    int DeferLines = 1;
    int Options = 0;
    QAddrRanges CodeRanges;
    QHash<U32, QAddrRanges> SrcDocRanges;
    CProfileNode Root;

protected:
    QModelIndex IndexOf(CProfileNode *pNode, int Column) const;

private:
    CProfileNode CreateRootNode(bool Sort);
    QList<CProfileNode> CreateFileNodes();
    CProfileNode CreateFileNode(U32 FileIndex);
    CProfileNode CreateNoSourceNode();
    QList<CProfileNode> CreateFuncNodes(int FileIndex, const QList<U64> &Funcs);
    CProfileNode CreateFuncNode(U64 hSym);
    CProfileNode CreateNoFuncNode(int FileIndex);
    QList<CProfileNode> CreateLineNodes(const QAddrRanges &Ranges);
    CProfileNode CreateLineNode(const CAddrRange &Entry);
    CProfileNode CreateNoSourceCodeNode(const QAddrRanges &Ranges);
    QList<CProfileNode> CreateInstNodes(const QAddrRanges &Ranges);
    CProfileNode CreateInstNode(U32 Start, U32 End);
    void AddDeferredChildren(CProfileNode &Node, const QAddrRanges &Ranges);
    void PopulateNode(CProfileNode &Node);
    void EnsureLinesBuilt(CProfileNode &Node);
    void ApplyFilter(CProfileNode &Node, const CP_FILTER &Filter, CP_FILTERS &Filters, int Step);

    void ComputeSizes(CProfileNode &Node, bool Filtered);
    void ComputeCounts(CProfileNode &Node, bool Filtered);
    void SumChildCounts(CProfileNode &Node, bool Filtered);
    void ComputeFuncCounts(CProfileNode &Node, bool Filtered);
    void ComputeLineCounts(CProfileNode &Node, bool Filtered);
    void ComputeInstCounts(CProfileNode &Node, bool Filtered);
    void ComputeUnaccountedCounts(CProfileNode &Node, bool Filtered);
    void ComputeLoad(CProfileNode &Node, bool Filtered);
    void ComputeMaxCoverage(CProfileNode &Node);

    QVariant GetSortKey(CProfileNode &Node, int Column) const;
    QVariant GetSecondarySortKey(CProfileNode &Node, int Column) const;
    int GetActiveFlag(CProfileNode &Node, int Column) const;
    QVariant GetBackground(const QModelIndex &Index, CProfileNode &Node) const;
    QVariant GetForeground(const QModelIndex &Index, CProfileNode &Node) const;
    QVariant GetNodeIcon(const CProfileNode &Node) const;
};
