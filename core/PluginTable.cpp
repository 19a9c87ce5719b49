// The data of an RTOS plugin's table windows, without widgets: columns, rows and cells the plugin fills.
#include "core/PluginTable.h"

#include <cstdint>

// Holds a grid as parallel lists, one entry per column for title, sort flag and width, plus rows
// of cells that are kept as long as the title list. Plugin commands arrive as words in
// PerformCommand, which converts their arguments and calls the virtual operations, so an
// overriding table takes part too. The window set builds one table for each window the plugin
// supports and finds it again by index or by key.
U32 CPluginTable::GetViewKey() const
{
    // XORs the low 32 address bits with bits 31 to 62: 0x100000010 shifted gives 2, and the key
    // becomes 0x12. The key holds only while the table stays at this address.
    const quint64 a = quint64(reinterpret_cast<uintptr_t>(this));
    return U32((a >> 31) ^ a);
}

bool CPluginTable::IsCell(int row, int column) const
{
    // Checking the column against m_titles is enough, because AddRow, AddColumn and DeleteColumn
    // keep each row at that length.
    return row >= 0 && row < m_rows.size() && column >= 0 && column < m_titles.size();
}

const CPluginTable::CELL *CPluginTable::Cell(int row, int column) const
{
    return IsCell(row, column) ? &m_rows[row][column] : nullptr;
}

QString CPluginTable::GetCellText(int row, int column) const
{
    const CELL *c = Cell(row, column);
    return c ? c->text : QString();
}

// With duplicate titles the leftmost column wins.
int CPluginTable::GetColumnIndex(const QString &title) const
{
    for (int i = 0; i < m_titles.size(); i++)
        if (m_titles[i].compare(title, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A word that matches no command has no effect. An argument that QVariant cannot convert arrives
// as 0 or as an empty string.
void CPluginTable::PerformCommand(const QString &word, const QVariant &v1, const QVariant &v2, const QVariant &v3)
{
    auto is = [&word](const char *w) { return word.compare(QLatin1String(w), Qt::CaseInsensitive) == 0; };
    // Results are the plugin's to ignore: a command has no answer.
    if (is("SetColor"))
        (void)SetColor(v1.toInt(), v2.toInt(), v3.toString());
    else if (is("SetValue"))
        (void)SetValue(v1.toInt(), v2.toInt(), v3.toString());
    else if (is("SetIcon"))
        (void)SetIcon(v1.toInt(), v2.toInt(), v3.toString());
    else if (is("AddColumn"))
        (void)AddColumn(v1.toString());
    else if (is("DeleteColumn"))
        (void)DeleteColumn(v1.toInt());
    else if (is("SetColumnWidth"))
        (void)SetColumnWidth(v1.toInt(), v2.toInt());
    else if (is("SetSelectedRow"))
        (void)SetSelectedRow(v1.toInt());
    else if (is("AddRow"))
        (void)AddRow();
    else if (is("DeleteRow"))
        (void)DeleteRow(v1.toInt());
}

int CPluginTable::AddColumn(const QString &title)
{
    m_titles.append(title);
    m_flags.append(0);
    m_widths.append(0);
    // Rows that already exist need a cell for the new column, or indexing them by it would run
    // past their end.
    for (QList<CELL> &row : m_rows)
        row.append(CELL());
    return 0;
}

int CPluginTable::DeleteColumn(int column)
{
    if (column < 0 || column >= m_titles.size())
        return -1;
    m_titles.removeAt(column);
    m_flags.removeAt(column);
    m_widths.removeAt(column);
    for (QList<CELL> &row : m_rows)
        row.removeAt(column);
    return 0;
}

int CPluginTable::AddRow()
{
    // Cells of a new row start with a single space as text, while cells added by AddColumn start
    // empty.
    m_rows.append(QList<CELL>(m_titles.size(), CELL {QStringLiteral(" "), QString(), QString()}));
    return 0;
}

int CPluginTable::DeleteRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return -1;
    m_rows.removeAt(row);
    // With three rows and row 2 selected, deleting a row leaves two, so index 2 is out of range
    // and the selection is dropped.
    if (m_selected >= m_rows.size())
        m_selected = -1;
    return 0;
}

void CPluginTable::SetColumnType(int column, const QString &text)
{
    if (column < 0 || column >= m_flags.size())
        return;
    bool ok = false;
    (void)text.toDouble(&ok);
    if (ok) {
        m_flags[column] = COLUMN_FLOAT;
        return;
    }
    (void)text.toLongLong(&ok, 10);
    if (ok) {
        m_flags[column] = COLUMN_DECIMAL;
        return;
    }
    (void)text.toULongLong(&ok, 16);
    // "0x1F" fails both earlier parses but is valid in base 16, so it gives COLUMN_HEX; "ready"
    // fails all three and gives COLUMN_TEXT.
    m_flags[column] = ok ? COLUMN_HEX : COLUMN_TEXT;
}

// SetColumnType stores only nonzero flags, so once a column has a type, later values leave it
// alone.
int CPluginTable::SetValue(int row, int column, const QString &text)
{
    // The first value written into a column fixes how it sorts.
    if (column >= 0 && column < m_flags.size() && m_flags[column] == 0)
        SetColumnType(column, text);
    if (!IsCell(row, column))
        return -1;
    m_rows[row][column].text = text;
    return 0;
}

int CPluginTable::SetIcon(int row, int column, const QString &iconFile)
{
    if (!IsCell(row, column))
        return -1;
    m_rows[row][column].icon = iconFile;
    return 0;
}

int CPluginTable::SetColor(int row, int column, const QString &color)
{
    if (!IsCell(row, column))
        return -1;
    m_rows[row][column].color = color;
    return 0;
}

int CPluginTable::SetColumnWidth(int column, int width)
{
    if (column < 0 || column >= m_widths.size())
        return -1;
    m_widths[column] = width;
    return 0;
}

int CPluginTable::SetSelectedRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return -1;
    m_selected = row;
    return 0;
}

void CPluginWindowSet::Rebuild()
{
    // The loop skips unsupported windows, so without this their slots would keep the tables of the
    // previous plugin.
    RemoveAll();
    for (U32 i = 0; i < OS_NUM_WINDOWS; i++)
        if (OSPlugin::SupportsInfo(i) != 0)
            m_tables[i].reset(new CPluginTable(int(i)));
}

// Destroys the tables, so pointers obtained from Table, GetWindow or GetWindowByKey must not be
// used afterwards.
void CPluginWindowSet::RemoveAll()
{
    for (auto &t : m_tables)
        t.reset();
}

CPluginTable *CPluginWindowSet::Table(int index)
{
    return index >= 0 && index < int(OS_NUM_WINDOWS) ? m_tables[index].get() : nullptr;
}

IPluginWindow *CPluginWindowSet::GetWindowByKey(U32 key)
{
    for (auto &t : m_tables)
        if (t && t->GetViewKey() == key)
            return t.get();
    return nullptr;
}
