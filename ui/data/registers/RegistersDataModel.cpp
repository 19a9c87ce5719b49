// CRegistersDataModel: the tree as a Qt model, loading, the questions of other parts, reading and arriving values.
#include "ui/data/registers/RegistersDataModel.h"

#include "ui/framework/BackgroundWork.h"
#include "ui/framework/ModelViewWindow.h"

#include "core/CallStack.h"
#include "core/Core.h"
#include "device/Device.h"
#include "device/DeviceDataProvider.h"
#include "device/DeviceEventQueue.h"
#include "device/RegCache.h"
#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/ProgressSink.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace {

// Item update states of the window (CModelViewWindow).
constexpr U8 kStateDue = 0;
constexpr U8 kStateUpdated = 1;
constexpr U8 kStateRequested = 2;

// A group read asks for at most this many registers at once.
constexpr int kMaxGroupRegs = 255;
// A memory-mapped register keeps at most this many bytes.
constexpr U32 kMaxRegBytes = 128;
// The probe index of a register the core support plugin cannot map.
constexpr U32 kNoProbeIndex = 0xFFFFFFFF;

// Null counts as no core parent, so items without a parent may be passed in. Both kinds of group
// qualify because core registers may sit directly in a CPU group or in one of its sub-groups.
bool IsCoreParent(const CRegisterItem *parent)
{
    return parent && (parent->Kind == REG_ITEM_CPU_GROUP || parent->Kind == REG_ITEM_REG_GROUP);
}

// Read by index: neither a coprocessor register (with an Id) nor memory-mapped.
bool IsReadByIndex(const CRegister *reg)
{
    return reg && reg->Id.isEmpty() && !AsPeripheral(reg->Parent);
}

// Returns -1 when the plugin has no mapping function. Callers that store the result as U32 turn
// that -1 into 0xFFFFFFFF, which equals kNoProbeIndex, and ReadGroup relies on this to leave such
// registers out of a request.
int MapRegIndex(U32 coreIndex)
{
    const CORE_PLUGIN_API &api = Core::PluginApi();
    return api.pfMapRegIndex ? api.pfMapRegIndex(coreIndex) : -1;
}

} // namespace

CRegistersDataModel::CRegistersDataModel(CModelViewWindow *pWindow)
    : CTableModel(pWindow)
{
}

CRegistersDataModel::~CRegistersDataModel() = default;

// Requests made by the model name the window as receiver, so the answers reach the window first
// and come back here through the Set...Value(s) methods.
CDeviceEventListener *CRegistersDataModel::Listener() const
{
    return GetWindow();
}

bool CRegistersDataModel::IsConnected() const
{
    const CDevice *dev = DEVEVENT_GetDevice();
    return dev && dev->IsConnected();
}

bool CRegistersDataModel::IsHalted() const
{
    const CDevice *dev = DEVEVENT_GetDevice();
    return dev && dev->IsConnected() && dev->IsHalted();
}

void CRegistersDataModel::SetTaskSelection(const std::function<I64()> &Selection)
{
    m_taskSelection = Selection;
}

I64 CRegistersDataModel::GetSelectedTaskId() const
{
    return m_taskSelection ? m_taskSelection() : -1;
}

// True only when no task is picked and the selected frame is the innermost one. The cast to I32
// makes an index such as 0xFFFFFFFF count as -1, so it passes the "< 1" test just as frame 0 does.
bool CRegistersDataModel::IsCurrentContext() const
{
    return GetSelectedTaskId() == -1 && I32(CCallStack::_GetSingleton()->GetSelectedFrame()) < 1;
}

// --- Qt model -------------------------------------------------------------------------

CRegisterItem *CRegistersDataModel::GetItem(const QModelIndex &Index) const
{
    // The index carries a raw pointer into m_tree. The model check keeps out indexes of other
    // models, such as a proxy, but cannot detect an index kept from before a reset, so every
    // change that destroys items has to run inside a model reset.
    return Index.isValid() && Index.model() == this ? static_cast<CRegisterItem *>(Index.internalPointer()) : nullptr;
}

QModelIndex CRegistersDataModel::index(int Row, int Column, const QModelIndex &Parent) const
{
    if (Row < 0 || Column < 0 || Column >= COLUMN_COUNT)
        return QModelIndex();
    // Top-level items have no parent item; they live in the tree's own list, which stands in for
    // the children of an invisible root.
    const std::vector<CRegisterItem *> *list = &m_tree.TopItems;
    if (Parent.isValid()) {
        const CRegisterItem *parent = GetItem(Parent);
        if (!parent)
            return QModelIndex();
        list = &parent->Children;
    }
    if (size_t(Row) >= list->size())
        return QModelIndex();
    return createIndex(Row, Column, (*list)[size_t(Row)]);
}

QModelIndex CRegistersDataModel::parent(const QModelIndex &Child) const
{
    const CRegisterItem *item = GetItem(Child);
    if (!item || !item->Parent)
        return QModelIndex();
    // Relies on Row being the item's real position among its siblings. A stale Row would make Qt
    // look up the wrong parent, which is why loading ends with RenumberTopItems.
    return createIndex(item->Parent->Row, 0, item->Parent);
}

int CRegistersDataModel::rowCount(const QModelIndex &Parent) const
{
    if (!Parent.isValid())
        return int(m_tree.TopItems.size());
    const CRegisterItem *item = GetItem(Parent);
    // By Qt convention only column 0 has children; answering for the other columns would make
    // views see the same subtree several times.
    return item && Parent.column() == 0 ? int(item->Children.size()) : 0;
}

int CRegistersDataModel::columnCount(const QModelIndex &) const { return COLUMN_COUNT; }

bool CRegistersDataModel::hasChildren(const QModelIndex &Parent) const { return rowCount(Parent) > 0; }

QVariant CRegistersDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    static const char *const kTitles[COLUMN_COUNT] = {"Name", "Value", "Address", "Description"};
    if (Role == Qt::DisplayRole && Section >= 0 && Section < COLUMN_COUNT)
        return QString::fromLatin1(kTitles[Section]);
    return CTableModel::headerData(Section, Orientation, Role);
}

// Builds the index straight from the item's Row without searching, so it holds only for items of
// the current tree. The const_cast is needed because GetItem hands the same pointer back as a
// mutable item.
QModelIndex CRegistersDataModel::IndexOf(const CRegisterItem *pItem, int Column) const
{
    if (!pItem)
        return QModelIndex();
    return createIndex(pItem->Row, Column, const_cast<CRegisterItem *>(pItem));
}

// --- Loading --------------------------------------------------------------------------------

void CRegistersDataModel::Clear()
{
    // Views must let go of their indexes before RemoveAll frees the items those indexes point to.
    beginResetModel();
    m_tree.RemoveAll();
    // With the file list and the read steps emptied, the next Load finds nothing to keep and reads
    // each of its files again.
    m_svdFiles.clear();
    m_readSteps.clear();
    // A read still running was for the tree that is gone.
    m_dropRead = m_reading;
    // A list queued before the clearing must not refill the tree afterwards. A Load that comes
    // after this call, while the read still runs, sets the flag again and is honoured.
    m_loadAfterReading = false;
    m_regValues.clear();
    m_cpRegValues.clear();
    m_memData.clear();
    m_memStatus.clear();
    endResetModel();
}

void CRegistersDataModel::RemoveAll()
{
    Clear();
}

void CRegistersDataModel::ClearValues()
{
    m_regValues.clear();
    m_cpRegValues.clear();
    m_memData.clear();
    m_memStatus.clear();
    // Without rows both corner indexes would be invalid, so an empty model emits nothing.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, COLUMN_COUNT - 1));
}

// Decides between adding and rebuilding, then between reading here and on a worker thread. The
// small case finishes before returning; the large one goes through ReadInBackground, during which
// further calls only replace the queued list.
void CRegistersDataModel::Load(const QStringList &Files)
{
    if (m_reading) {
        // One read at a time: the last list asked for is loaded after it.
        m_filesAfterReading = Files;
        m_loadAfterReading = true;
        return;
    }
    const U32 regBytes = Core::StaticCoreInfo().RegSize;
    // Incremental when no file of the last list is missing from the new one; order does not
    // matter. After A, B the list A, B, C reads only C, while A, C reads both again. An empty last
    // list also passes, since all_of is true for an empty range.
    const bool incremental = std::all_of(m_svdFiles.cbegin(), m_svdFiles.cend(),
                                         [&](const QString &f) { return Files.contains(f); });
    QList<READ_STEP> added;
    for (const QString &file : Files)
        if (!incremental || !m_svdFiles.contains(file))
            added.append({file, !incremental});
    // Only files that would be read now count towards the limit of 4 MiB. Adding a 1 MiB file to a
    // large tree therefore stays on the GUI thread.
    qint64 bytes = 0;
    for (const READ_STEP &step : added)
        bytes += QFileInfo(step.file).size();
    if (bytes >= kBackgroundReadBytes) {
        // The worker starts from an empty tree, so an incremental load has to repeat the earlier
        // steps before the added ones. Either way the argument is a separate list, so a Clear
        // during the read, which empties m_readSteps, leaves the running steps alone.
        ReadInBackground(incremental ? m_readSteps + added : added, Files);
        return;
    }
    // The reset also covers the incremental case: groups put in front shift the rows of those
    // already there, and existing indexes would no longer match.
    beginResetModel();
    // Registers without a size of their own take the core's register size.
    m_tree.DefaultRegBits = regBytes ? U64(regBytes) * 8 : 32;
    if (incremental) {
        for (const READ_STEP &step : added) {
            LogDebug(QStringLiteral("Adding ") + GetFileName(step.file) + QStringLiteral(" to the register window"));
            // The CPU groups of an added file go in front of what is there.
            (void)m_tree.ReadFile(step.file, false);
        }
        m_readSteps += added;
    } else {
        // Values go with the old tree, because they are keyed by register index, Id hash and
        // address, and could otherwise show up under unrelated registers of the new files. The
        // incremental branch keeps them, as its registers stay.
        m_tree.RemoveAll();
        m_regValues.clear();
        m_cpRegValues.clear();
        m_memData.clear();
        m_memStatus.clear();
        for (const READ_STEP &step : added)
            (void)m_tree.ReadFile(step.file, true);
        m_readSteps = added;
    }
    // Reading may have put groups in front of others. The row numbers must be right before
    // endResetModel, because views start calling index() and parent() from there.
    m_tree.RenumberTopItems();
    m_svdFiles = Files;
    endResetModel();
}

// Reads all steps into a local tree and swaps it in once complete, so the views never see a
// half-built tree. Control returns here only after the read, but GUI events are handled meanwhile,
// so Load and Clear can be called in between; m_reading, m_dropRead and m_loadAfterReading carry
// their effect to the code after the read.
void CRegistersDataModel::ReadInBackground(const QList<READ_STEP> &steps, const QStringList &Files)
{
    const U32 regBytes = Core::StaticCoreInfo().RegSize;
    // The core's register size is fetched before the worker starts: 4 bytes give 32 bits, 8 bytes
    // give 64, and an unknown size of 0 falls back to 32, as in Load.
    CRegisterTree tree(regBytes ? U64(regBytes) * 8 : 32);
    // The item limit set on the shown tree has to be carried over, or the new tree would be read
    // under its own default.
    tree.MaxItems = m_tree.MaxItems;
    // Counts the repeated steps too, so for an incremental load the range is larger than the size
    // that Load compared with the limit.
    qint64 total = 0;
    for (const READ_STEP &step : steps)
        total += QFileInfo(step.file).size();
    // The sink takes an int range: the bytes in KB.
    IProgressSink *progress = GetProgressSink();
    progress->SetProgressMessage(tr("Reading Register Description..."));
    progress->StartProgress(0, int(qMin<qint64>(total >> 10, INT_MAX)));
    // Meanwhile the windows paint and take device notices from the old tree,
    // which stays untouched; no input can ask for anything else.
    m_reading = true;
    // The worker uses `tree` and `steps` by reference, so both must outlive it: this call may
    // return only when the work is finished. The lambda touches no member of the model, which
    // leaves m_tree free for painting on the GUI thread.
    RunWhileTheGuiGoesOn([&tree, &steps, progress] {
        qint64 done = 0;
        for (const READ_STEP &step : steps) {
            (void)tree.ReadFile(step.file, step.append);
            done += QFileInfo(step.file).size();
            progress->SetProgressValue(int(qMin<qint64>(done >> 10, INT_MAX)));
        }
    });
    // Reset before anything below runs; otherwise the queued Load would see a read in progress and
    // just queue itself again.
    m_reading = false;
    progress->EndProgress();
    // After a Clear during the read the result is discarded and the model stays empty, with no
    // second reset.
    if (!m_dropRead) {
        beginResetModel();
        m_tree.Swap(tree);
        m_regValues.clear();
        m_cpRegValues.clear();
        m_memData.clear();
        m_memStatus.clear();
        m_tree.RenumberTopItems();
        m_svdFiles = Files;
        m_readSteps = steps;
        endResetModel();
    }
    m_dropRead = false;
    // The old tree goes with `tree`, after the views let go of it.
    if (m_loadAfterReading) {
        m_loadAfterReading = false;
        Load(m_filesAfterReading);
    }
}

// --- Questions ----------------------------------------------------------------------------

int CRegistersDataModel::GetVexloRegIdx(const QString &Name) const
{
    // An empty name would otherwise match the first register without an alias, as both strings are
    // empty.
    if (Name.isEmpty())
        return -1;
    // A linear search over name and alias together, so an alias met earlier wins over an exact
    // name met later.
    for (auto it = m_tree.CoreRegsByIndex.cbegin(); it != m_tree.CoreRegsByIndex.cend(); ++it) {
        const CRegister *reg = it.value();
        if (reg->Name.compare(Name, Qt::CaseInsensitive) == 0 || reg->AliasName.compare(Name, Qt::CaseInsensitive) == 0)
            return int(it.key());
    }
    return -1;
}

QStringList CRegistersDataModel::GetRegNames(int RegIdx, bool IsVexloRegIdx) const
{
    int probe = RegIdx;
    // A logical index goes through the plugin; a negative one or one it cannot map yields an empty
    // list, without the "R<n>" fallback. A probe index is used as given.
    if (!IsVexloRegIdx) {
        probe = RegIdx < 0 ? -1 : MapRegIndex(U32(RegIdx));
        if (probe < 0)
            return QStringList();
    }
    QStringList names;
    for (const CRegister *reg : m_tree.GetRegsByIndex(U32(probe))) {
        if (reg->Name.isEmpty())
            continue;
        // Callers take the first name as the register's main name.
        if (reg->Name.size() < names.size())
            names.prepend(reg->Name);
        else
            names.append(reg->Name);
    }
    if (names.isEmpty())
        names.append(QStringLiteral("R") + QString::number(probe));
    return names;
}

// Several registers may share one probe index. The alias returned is the first one found at that
// index and may belong to another register than the one named.
QString CRegistersDataModel::GetRegNameAlias(const QString &Name) const
{
    const int index = GetVexloRegIdx(Name);
    if (index < 0)
        return QString();
    for (const CRegister *reg : m_tree.GetRegsByIndex(U32(index)))
        if (!reg->AliasName.isEmpty())
            return reg->AliasName;
    return QString();
}

CRegister *CRegistersDataModel::GetCPReg(const QString &Name) const
{
    return AsRegister(m_tree.FindItem(REG_ITEM_REGISTER, Name));
}

bool CRegistersDataModel::HasCpuSvdFile(const QString &FileName) const
{
    // An empty name asks whether a CPU description is loaded at all.
    if (FileName.isEmpty())
        return std::any_of(m_tree.LoadedFiles.cbegin(), m_tree.LoadedFiles.cend(),
                           [](int kind) { return kind == SVD_FILE_CPU; });
    // Files are keyed by the hash of their lower-case name, so the lookup ignores case but needs
    // the same string otherwise.
    const auto it = m_tree.LoadedFiles.constFind(Util::Hash32(FileName.toLower()));
    return it != m_tree.LoadedFiles.constEnd() && *it == SVD_FILE_CPU;
}

bool CRegistersDataModel::HasPeripheralSvdFile(const QString &FileName) const
{
    if (FileName.isEmpty())
        return std::any_of(m_tree.LoadedFiles.cbegin(), m_tree.LoadedFiles.cend(),
                           [](int kind) { return kind == SVD_FILE_DEVICE; });
    const auto it = m_tree.LoadedFiles.constFind(Util::Hash32(FileName.toLower()));
    return it != m_tree.LoadedFiles.constEnd() && *it == SVD_FILE_DEVICE;
}

// Presence in the hash is what makes a value valid. The 0 returned for a missing entry is only a
// filler, so a caller that passes no pIsValid cannot tell it from a real zero.
U64 CRegistersDataModel::GetRegValue(U32 VexloRegIdx, bool *pIsValid) const
{
    const auto it = m_regValues.constFind(VexloRegIdx);
    if (pIsValid)
        *pIsValid = it != m_regValues.constEnd();
    return it != m_regValues.constEnd() ? *it : 0;
}

// Peripherals give their base; registers and address blocks add their offset to it, so base
// 0x40000000 with offset 0x10 gives 0x40000010. A field takes the address of its register. Core
// and coprocessor registers have none, which is reported as invalid with 0.
U64 CRegistersDataModel::GetItemAddress(const CRegisterItem *pItem, bool *pIsValid) const
{
    bool valid = false;
    U64 address = 0;
    if (const CPeripheral *periph = AsPeripheral(pItem)) {
        address = periph->BaseAddress;
        valid = true;
    } else if (const CRegister *reg = AsRegister(pItem)) {
        if (const CPeripheral *p = AsPeripheral(reg->Parent)) {
            address = p->BaseAddress + reg->AddressOffset;
            valid = true;
        }
    } else if (pItem && pItem->Kind == REG_ITEM_FIELD) {
        address = GetItemAddress(pItem->Parent, &valid);
    } else if (pItem && pItem->Kind == REG_ITEM_ADDRESS_BLOCK) {
        if (const CPeripheral *p = AsPeripheral(pItem->Parent)) {
            address = p->BaseAddress + static_cast<const CAddressBlock *>(pItem)->Offset;
            valid = true;
        }
    }
    if (pIsValid)
        *pIsValid = valid;
    return valid ? address : 0;
}

// Looks in one of three stores depending on the register's family: by probe index, by the hash of
// the Id, or by memory address. Unlike the public getters it writes through pIsValid
// unconditionally, so that pointer must not be null.
U64 CRegistersDataModel::GetRegisterValue(const CRegister *pReg, bool *pIsValid) const
{
    *pIsValid = false;
    if (!pReg || !pReg->Parent)
        return 0;
    if (IsCoreParent(pReg->Parent)) {
        if (pReg->Id.isEmpty())
            return GetRegValue(pReg->Index, pIsValid);
        const auto it = m_cpRegValues.constFind(Util::Hash32(pReg->Id));
        *pIsValid = it != m_cpRegValues.constEnd();
        return *pIsValid ? *it : 0;
    }
    if (!AsPeripheral(pReg->Parent))
        return 0;
    bool hasAddress = false;
    const U64 address = GetItemAddress(pReg, &hasAddress);
    const auto status = m_memStatus.constFind(address);
    const auto data = m_memData.constFind(address);
    // Memory counts as known only when both data and status have been stored for exactly this
    // start address.
    if (!hasAddress || status == m_memStatus.constEnd() || status->isEmpty() || data == m_memData.constEnd())
        return 0;
    if (status->contains(char(1)))
        return 0;
    // At most eight bytes fit the result, so a 128-bit register yields its lower eight bytes.
    // Taking the stored size into account keeps the loop inside the array.
    const qsizetype n = std::min<qsizetype>({data->size(), qsizetype(pReg->Size / 8), 8});
    U64 value = 0;
    // Goes from the last byte to the first, treating the data as little-endian: bytes 78 56 34 12
    // become 0x12345678.
    for (qsizetype i = n - 1; i >= 0; --i)
        value = (value << 8) | U8(data->at(i));
    *pIsValid = true;
    return value;
}

U64 CRegistersDataModel::GetItemValue(const CRegisterItem *pItem, bool *pIsValid) const
{
    bool valid = false;
    U64 value = 0;
    if (const CRegister *reg = AsRegister(pItem)) {
        value = GetRegisterValue(reg, &valid);
    } else if (const CRegisterField *field = AsField(pItem)) {
        value = GetRegisterValue(AsRegister(field->Parent), &valid);
        // A field has no stored value of its own; it is cut out of the register's. With 0xA5 in
        // the register, Mask 0xF0 and Lsb 4 the result is 0xA. The modulo keeps the shift below
        // the 64 bits that C++ allows for a U64.
        value = valid ? (value & field->Mask) >> (field->Lsb % 64) : 0;
    }
    if (pIsValid)
        *pIsValid = valid;
    return value;
}

U64 CRegistersDataModel::GetValue(const QModelIndex &Index, bool *pIsValid) const
{
    return GetItemValue(GetItem(Index), pIsValid);
}

// --- Reading -----------------------------------------------------------------------------------

int CRegistersDataModel::ReadItem(const QModelIndex &Index)
{
    CRegister *reg = AsRegister(GetItem(Index));
    if (!IsConnected() || !reg)
        return -1;
    CModelViewWindow *window = GetWindow();
    // Registers read by index are fetched as a whole CPU group, even if only one row asked; others
    // are requested singly.
    if (IsReadByIndex(reg)) {
        const QModelIndex parent = Index.parent();
        // The state has to be set before the read starts. For a selected task or older frame
        // ReadGroup takes the values from the call stack and marks the rows updated before it
        // returns; setting "requested" afterwards would overwrite that.
        if (window)
            window->SetItemState(parent.siblingAtColumn(0), kStateRequested, true);
        // Registers of a sub-group are read with their CPU group.
        CRegisterItem *group = reg->Parent;
        // Climbs through nested sub-groups, because ReadGroup accepts nothing but a CPU group.
        while (group && group->Kind == REG_ITEM_REG_GROUP)
            group = group->Parent;
        ReadGroup(group);
    } else {
        if (window)
            window->SetItemState(Index.siblingAtColumn(0), kStateRequested, false);
        ReadRegister(reg);
    }
    return 0;
}

namespace {

// The registers of a CPU group read by index, those of its sub-groups included.
void CollectIndexRegs(CRegisterItem *item, QList<CRegister *> &out)
{
    // Depth first in tree order. Registers with an Id are left out, as they are requested
    // separately by that Id.
    for (CRegisterItem *child : item->Children) {
        if (CRegister *reg = AsRegister(child)) {
            if (reg->Id.isEmpty())
                out.append(reg);
        } else if (child->Kind == REG_ITEM_REG_GROUP) {
            CollectIndexRegs(child, out);
        }
    }
}

} // namespace

// Does nothing unless the target is halted. The answer arrives later through SetRegValues, except
// in the case of another context, which is served at once.
void CRegistersDataModel::ReadGroup(CRegisterItem *pGroup)
{
    if (!pGroup || pGroup->Kind != REG_ITEM_CPU_GROUP || !IsHalted())
        return;
    // The probe delivers registers of the current context only, so for another task or an outer
    // frame the values unwound by the call stack are used instead.
    if (!IsCurrentContext()) {
        SetFrameRegValues(I32(CCallStack::_GetSingleton()->GetSelectedFrame()));
        return;
    }
    QList<CRegister *> regs;
    CollectIndexRegs(pGroup, regs);
    std::vector<U32> indexes;
    for (const CRegister *reg : std::as_const(regs)) {
        if (reg->Index == kNoProbeIndex)
            continue;
        // A group that large is no register set: nothing is asked.
        if (int(indexes.size()) >= kMaxGroupRegs)
            return;
        indexes.push_back(reg->Index);
    }
    if (!indexes.empty())
        (void)CDeviceDataProvider::_GetSingleton()->RequestRegs(Listener(), U32(indexes.size()), indexes.data());
}

// Picks the route by address: memory-mapped registers become a memory request, coprocessor
// registers a request by Id. A register read by index matches neither branch and is left to
// ReadGroup.
void CRegistersDataModel::ReadRegister(const CRegister *pReg)
{
    // Reading would change the register (or the peripheral): never done.
    if (!pReg || pReg->ReadAction != READ_ACTION_NONE)
        return;
    bool valid = false;
    const U64 address = GetItemAddress(pReg, &valid);
    // The request takes a 32-bit address, so a higher one is not truncated but skipped; the second
    // branch does not pick it up either, since its parent is a peripheral.
    if (valid && address <= 0xFFFFFFFFull) {
        // Size is in bits. 32 gives 4 bytes and a word access; a register below 8 bits still asks
        // for one byte; 2048 bits would be 256 bytes and is cut to 128. Lengths without a matching
        // access width use AW_AUTO.
        const U32 bytes = std::max<U32>(1, U32(pReg->Size / 8));
        const U32 n = std::min(bytes, kMaxRegBytes);
        const int aw = n == 1 ? AW_BYTE : n == 2 ? AW_HALF_WORD : n == 4 ? AW_WORD : n == 8 ? AW_DWORD : AW_AUTO;
        (void)CDeviceDataProvider::_GetSingleton()->RequestMem(Listener(), U32(address), n, n <= 8 ? n : 0, aw,
                                                              CDeviceDataProvider::MEM_FLAG_FORCE_READ);
    } else if (!pReg->Id.isEmpty() && !AsPeripheral(pReg->Parent)) {
        (void)CDeviceDataProvider::_GetSingleton()->RequestCPReg(Listener(), pReg->Id.toLatin1().constData());
    }
}

int CRegistersDataModel::UpdateItem(const QModelIndex &Index)
{
    (void)ReadItem(Index.siblingAtColumn(0));
    return 0;
}

// Marks the item due for a new read. Returns 0 only when a register was invalidated, directly or
// by way of one of its fields.
int CRegistersDataModel::InvalidateItem(const QModelIndex &Index)
{
    CRegisterItem *item = GetItem(Index);
    if (!IsConnected() || !item)
        return -1;
    CModelViewWindow *window = GetWindow();
    if (const CRegister *reg = AsRegister(item)) {
        // Only a register read by index has a register-cache entry; the
        // Index of other registers is no probe register.
        if (IsReadByIndex(reg) && reg->Index < REGCACHE_GetNumRegs())
            REGCACHE_SetStatus(reg->Index, CACHE_UNKNOWN);
        if (window)
            window->SetItemState(Index.siblingAtColumn(0), kStateDue, false);
        return 0;
    }
    if (item->Kind == REG_ITEM_FIELD) {
        // With a register scrolled out of view, its fields may still be visible. Only the topmost
        // visible one passes the call on to the register: if fields 3 to 7 are in view, field 3
        // does it, and the others return here instead of repeating it.
        if (window) {
            const QModelIndex above = window->GetItemAbove(window->MapFromSource(Index));
            if (above.isValid() && window->IsItemVisible(above))
                return -1;
        }
        return InvalidateItem(Index.parent());
    }
    return -1;
}

// Feeds the registers of a call frame through the same path as an answer from the device, so
// display and storage need no separate case for frames.
void CRegistersDataModel::SetFrameRegValues(int FrameIndex)
{
    const CCallFrame &frame = CCallStack::GetFrame(0, FrameIndex);
    if (!frame.HasRegSet() || frame.StackId >= 2)
        return;
    const CORE_STATIC_INFO &info = Core::StaticCoreInfo();
    // Status 0 means the value is known. Without both PC and SP the frame's other registers are
    // not taken over either, and the stored values stay as they were.
    if (frame.GetRegStatus(info.PCIndex) != 0 || frame.GetRegStatus(info.SPIndex) != 0)
        return;
    const U32 n = frame.NumRegs;
    std::vector<U32> indexes(n);
    std::vector<U64> values(n);
    std::vector<U8> status(n);
    for (U32 i = 0; i < n; ++i) {
        // Frames number their registers in the plugin's logical order, while m_regValues is keyed
        // by probe index, so each index is translated first.
        indexes[i] = U32(MapRegIndex(i));
        values[i] = frame.GetRegValue(i);
        status[i] = frame.GetRegStatus(i);
    }
    // CurrRegs is false because a frame's registers may span several groups; the size comparison
    // made for group answers would wrongly suppress the repaint.
    SetRegValues(n, indexes.data(), values.data(), status.data(), false);
}

// --- Values arriving -------------------------------------------------------------------------------

void CRegistersDataModel::NotifyItemAndChildren(const QModelIndex &Index)
{
    // The state is set even for rows that have no children, and the row itself is repainted before
    // its descendants. Descendants need only their value column redrawn, since names and addresses
    // do not change with a new value.
    CModelViewWindow *window = GetWindow();
    if (!Index.isValid())
        return;
    if (window)
        window->SetItemState(Index.siblingAtColumn(0), kStateUpdated, true);
    NotifyChanged(Index.siblingAtColumn(0), Index.siblingAtColumn(0));
    if (!window)
        return;
    const QModelIndexList children = window->GetChildItems(Index.siblingAtColumn(0), true, false);
    if (!children.isEmpty())
        NotifyRowsChanged(children, COL_VALUE, COL_VALUE);
}

// Stores first and repaints afterwards, so the views read the new values when notified. A nonzero
// status removes the entry, making the register unknown; without paStatus all entries count as
// good, and without paRegVals good ones are stored as all ones.
void CRegistersDataModel::SetRegValues(U32 Cnt, const U32 *paVexloRegIdxs, const U64 *paRegVals, const U8 *paStatus,
                                       bool CurrRegs)
{
    if (!paVexloRegIdxs)
        return;
    QList<U32> indexes;
    for (U32 i = 0; i < Cnt; ++i) {
        const U32 index = paVexloRegIdxs[i];
        if (paStatus && paStatus[i] != 0)
            m_regValues.remove(index);
        else
            m_regValues.insert(index, paRegVals ? paRegVals[i] : ~0ull);
        // Failed registers are listed too, because their rows must be redrawn to stop showing the
        // old value.
        indexes.append(index);
    }
    // Each CPU group is collected once, however many of its registers arrived, so its subtree is
    // repainted a single time.
    QList<CRegisterItem *> groups;
    for (const CRegister *reg : m_tree.GetRegsByIndex(indexes)) {
        CRegisterItem *group = reg->Parent;
        while (group && group->Kind == REG_ITEM_REG_GROUP)
            group = group->Parent;
        if (group && group->Kind == REG_ITEM_CPU_GROUP && !groups.contains(group))
            groups.append(group);
    }
    for (CRegisterItem *group : std::as_const(groups)) {
        if (CurrRegs) {
            // An answer of another size belongs to another group's request.
            QList<CRegister *> regs;
            CollectIndexRegs(group, regs);
            if (U32(regs.size()) != Cnt)
                continue;
        }
        NotifyItemAndChildren(IndexOf(group));
    }
}

void CRegistersDataModel::SetRegValue(U32 VexloRegIdx, U64 Value, bool Failed)
{
    if (Failed)
        m_regValues.remove(VexloRegIdx);
    else
        m_regValues.insert(VexloRegIdx, Value);
    // The test for registers read by index is needed because a memory-mapped or coprocessor
    // register may carry the same number in Index without being that probe register.
    NotifyVisibleRegisters([VexloRegIdx](const CRegister *reg) { return IsReadByIndex(reg) && reg->Index == VexloRegIdx; });
}

void CRegistersDataModel::SetCPRegValue(const QString &Id, U64 Value, bool Failed)
{
    // Must be the same hash of the Id that GetRegisterValue computes for its lookup.
    const U32 key = Util::Hash32(Id);
    if (Failed)
        m_cpRegValues.remove(key);
    else
        m_cpRegValues.insert(key, Value);
    NotifyVisibleRegisters([&Id](const CRegister *reg) { return reg->Id == Id && !AsPeripheral(reg->Parent); });
}

void CRegistersDataModel::NotifyVisibleRegisters(const std::function<bool(const CRegister *)> &Matches)
{
    CModelViewWindow *window = GetWindow();
    if (!window)
        return;
    // Rows out of view need no notice: their value is already in the hash and is looked up from
    // there whenever it is asked for.
    for (const QModelIndex &row : window->GetVisibleItems(COL_VALUE)) {
        const CRegister *reg = AsRegister(GetItem(row));
        if (reg && Matches(reg))
            NotifyItemAndChildren(row);
    }
}

// One answer may cover several registers, or only part of one. It is split among the registers in
// view, each stored under its own start address; bytes that belong to no visible register are
// dropped.
void CRegistersDataModel::SetMemValues(U64 Address, U32 Length, const U8 *paData, const U8 *paStatus)
{
    CModelViewWindow *window = GetWindow();
    if (!paData || !window || Length == 0)
        return;
    QList<const CRegister *> done;
    for (const QModelIndex &row : window->GetVisibleItems(COL_NAME)) {
        const CRegisterItem *item = GetItem(row);
        QModelIndex regIndex = row;
        // A visible field stands for its register, which may itself be scrolled out of view. The
        // `done` list then keeps a register from being handled again for each of its fields.
        if (item && item->Kind == REG_ITEM_FIELD) {
            item = item->Parent;
            regIndex = row.parent();
        }
        const CRegister *reg = AsRegister(item);
        bool valid = false;
        const U64 a = GetItemAddress(reg, &valid);
        if (!reg || !valid || done.contains(reg))
            continue;
        const U32 n = std::min<U32>(std::max<U32>(1, U32(reg->Size / 8)), kMaxRegBytes);
        // The overlap of register and answer, end exclusive. A 4-byte register at 0x100 and an
        // answer of 4 bytes from 0x102 give 0x102 to 0x104: the answer's first two bytes go to
        // offsets 2 and 3 of the register.
        const U64 first = std::max(a, Address);
        const U64 last = std::min(a + n, Address + Length);
        if (first >= last)
            continue;
        done.append(reg);
        // Starts from the bytes kept so far, so that partial answers add up. A missing entry or
        // one of another length is replaced by zeros of the right size before the copy.
        QByteArray data = m_memData.value(a);
        if (data.size() != qsizetype(n))
            data = QByteArray(qsizetype(n), '\0');
        std::copy(paData + (first - Address), paData + (last - Address), data.begin() + qsizetype(first - a));
        m_memData.insert(a, data);
        if (paStatus) {
            // Same merge for the status. Bytes the answer does not cover keep their earlier status
            // or start as CACHE_UNKNOWN.
            QByteArray status = m_memStatus.value(a);
            if (status.size() != qsizetype(n))
                status = QByteArray(qsizetype(n), char(CACHE_UNKNOWN));
            std::copy(paStatus + (first - Address), paStatus + (last - Address),
                      status.begin() + qsizetype(first - a));
            m_memStatus.insert(a, status);
        }
        NotifyItemAndChildren(regIndex);
    }
}

void CRegistersDataModel::OnCpuModeChanged()
{
    for (CRegisterItem *top : m_tree.TopItems) {
        const CRegisterGroup *group = AsGroup(top);
        // Other groups keep their indexes, as their registers do not move with the CPU mode.
        if (top->Kind != REG_ITEM_CPU_GROUP || !group || !group->CpuModeDependent)
            continue;
        // The child at position j is the core register j of the plugin.
        for (size_t j = 0; j < top->Children.size(); ++j)
            if (CRegister *reg = AsRegister(top->Children[j]))
                reg->Index = U32(MapRegIndex(U32(j)));
    }
    // Lookups by probe index use a table built from the Index fields just changed. Without the
    // rebuild, arriving values would be matched to the registers of the previous mode.
    m_tree.RebuildCoreRegsByIndex();
    NotifyChanged(QModelIndex(), QModelIndex());
}

void CRegistersDataModel::SetCpuMode(I64 Mode)
{
    m_cpuMode = Mode;
}
