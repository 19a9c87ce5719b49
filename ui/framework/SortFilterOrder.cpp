// CSortFilter: the order of a filter pass's accepted rows, found on the pool thread and taken in by Qt's sort.
#include "ui/framework/SortFilter.h"

#include "ui/framework/TableModel.h"

#include <QTreeView>

#include <algorithm>

// Qt's proxy sorts a keystroke's rows when it builds its mapping, and gives
// no way to hand it an order: a sort of 120,000 rows asks lessThan two
// million times, each asking the data model for two indexes and their ranks,
// which held the GUI thread up to 200 ms on a busy machine. The pool thread
// finds the order by the same rule from copies; Qt's sort then compares the
// rows' places, which is all the GUI thread does.
CSortFilter::PASS_ORDER CSortFilter::PlanPassOrder(int Column, int Rows)
{
    PASS_ORDER order;
    const auto it = m_orderCells.find(Column);
    if (!m_view || !m_view->isSortingEnabled() || Column < 0 || Rows <= 0 || it == m_orderCells.end()
        || !it->second.ids || it->second.read != size_t(Rows))
        return order;
    order.ascending = IsAscending();
    order.ids = it->second.ids;
    // lessThan asks the data model's ranks first.
    if (it->second.modelRanked) {
        order.modelRanks = it->second.modelRanks;
        order.column = Column;
        return order;
    }
    order.ownRanks = true;
    // A text column without ranks: the pass ranks it and orders by those.
    if (RanksOnPoolThread(Column)) {
        order.column = Column;
        return order;
    }
    // Ranked on this thread, as the pass's answer would be otherwise; once
    // per change of the data model.
    BuildRanksIfUsed(Column);
    // Two symbols with a parent compare by the rule, not by rank.
    if (m_rankColumn != Column || m_ranks.size() != size_t(Rows)
        || std::find(m_rankMember.begin(), m_rankMember.end(), char(1)) != m_rankMember.end())
        return order;
    order.ranks = m_ranks;
    order.fixed = m_rankFixed;
    order.group = m_rankGroup;
    order.column = Column;
    return order;
}

std::vector<CSortFilter::ROW_PLACE> CSortFilter::PlaceAccepted(const PASS_ORDER &Order,
                                                                const std::vector<char> &Accepted)
{
    const size_t rows = Accepted.size();
    std::vector<int> shown;
    shown.reserve(rows);
    for (size_t row = 0; row < rows; ++row)
        if (Accepted[row])
            shown.push_back(int(row));
    const bool ascending = Order.ascending;
    // lessThan's answer for two ranked top-level rows.
    auto less = [&](int a, int b) {
        if (!Order.ownRanks) {
            const auto &l = (*Order.modelRanks)[size_t(a)];
            const auto &r = (*Order.modelRanks)[size_t(b)];
            return l.first != r.first ? l.first < r.first : l.second < r.second;
        }
        if (Order.fixed[size_t(a)] != Order.fixed[size_t(b)])
            return Order.fixed[size_t(a)] ? !ascending : ascending;
        if (Order.group[size_t(a)] != Order.group[size_t(b)])
            return Order.group[size_t(a)] ? ascending : !ascending;
        return Order.ranks[size_t(a)] < Order.ranks[size_t(b)];
    };
    // Qt's proxy sorts the accepted rows stably in the data model's order,
    // by lessThan in ascending order and by lessThan with the two swapped in
    // descending order; a stable sort's result is the one order the rule
    // allows, so Qt's sort by the places below ends in it again.
    if (ascending)
        std::stable_sort(shown.begin(), shown.end(), less);
    else
        std::stable_sort(shown.begin(), shown.end(), [&](int a, int b) { return less(b, a); });
    // In descending order Qt asks whether the later row is less: the places
    // count down.
    std::vector<ROW_PLACE> places(rows);
    for (size_t row = 0; row < rows && row < Order.ids->size(); ++row)
        places[row].id = (*Order.ids)[row];
    for (size_t i = 0; i < shown.size(); ++i)
        places[size_t(shown[i])].key = ascending ? I64(i) : -I64(i);
    return places;
}

const I64 *CSortFilter::InstallKeyOf(const QModelIndex &Index) const
{
    // A top-level row's index as read: the same row, column and id.
    const size_t row = size_t(Index.row());
    if (Index.column() != m_installColumn || Index.row() < 0 || row >= m_installPlaces.size()
        || Index.internalId() != m_installPlaces[row].id || Index.model() != m_sourceModel)
        return nullptr;
    return &m_installPlaces[row].key;
}
