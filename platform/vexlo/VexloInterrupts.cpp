// The simulated cores' exceptions and interrupts: what both core families share.
#include "platform/vexlo/VexloInterrupts_p.h"

#include "platform/vexlo/VexloArmExceptions_p.h"
#include "platform/vexlo/VexloRvTraps_p.h"
#include "platform/vexlo/VexloUnicorn_p.h"

#include <utility>

namespace Vexlo {

// The object keeps dev and core as references, so both must outlive it; entries of the static
// device and core tables do.
std::unique_ptr<Interrupts> Interrupts::Create(uc_struct *uc, const DeviceDesc &dev, const CoreDesc &core)
{
    if (core.arch == Arch::Arm)
        return std::make_unique<ArmExceptions>(uc, dev, core);
    return std::make_unique<RvTraps>(uc, dev, core);
}

// The engine gets this as the user pointer of both callbacks, so the object must stay alive and in
// place while the page is mapped.
int Interrupts::Map()
{
    return Uc::mmio_map(m_uc, PageAddr(), PageSize(), &Interrupts::OnRead, this, &Interrupts::OnWrite, this)
                   == UC_ERR_OK
               ? 0
               : -1;
}

// The stop hook and the debug-access flag are kept. m_firstEntry may hold old values, since
// m_entered decides whether it counts.
void Interrupts::Reset()
{
    m_cycles = 0;
    m_notices.clear();
    m_droppedNotices = 0;
    m_haltMessage.clear();
    m_entered = false;
}

int Interrupts::ReadSpecial(int ucReg, uint32_t *value)
{
    return Uc::reg_read(m_uc, ucReg, value) == UC_ERR_OK ? 0 : -1;
}

int Interrupts::WriteSpecial(int ucReg, uint32_t value)
{
    return Uc::reg_write(m_uc, ucReg, &value) == UC_ERR_OK ? 0 : -1;
}

bool Interrupts::TakeNotice(FaultNotice *n)
{
    if (m_notices.empty() && m_droppedNotices == 0)
        return false;
    // Once the queue is empty, the overflow count goes out as one closing notice: 20 unread faults
    // give 16 notices, then "4 more faults were taken", then false.
    if (m_notices.empty()) {
        *n = FaultNotice();
        n->text = std::to_string(m_droppedNotices) + " more faults were taken";
        m_droppedNotices = 0;
        return true;
    }
    *n = std::move(m_notices.front());
    m_notices.pop_front();
    return true;
}

// A firmware that faults in a loop would fill any queue: the first ones are
// kept (they show the cause), the rest only counted.
void Interrupts::AddNotice(FaultNotice n)
{
    if (m_notices.size() < kMaxNotices)
        m_notices.push_back(std::move(n));
    else
        m_droppedNotices++;
}

void Interrupts::NoteEntry(uint32_t returnAddr, uint32_t returnSp)
{
    // Later entries don't overwrite the record until TakeFirstEntry has cleared the flag.
    if (!m_entered)
        m_firstEntry = {returnAddr, returnSp};
    m_entered = true;
}

bool Interrupts::TakeFirstEntry(EntryRecord *r)
{
    *r = m_firstEntry;
    return std::exchange(m_entered, false);
}

int Interrupts::Lockup(std::string why, uint32_t pc)
{
    // The text is copied here because it is moved into the notice below. The message survives even
    // when the queue is full and the notice is only counted.
    m_haltMessage = why;
    FaultNotice n;
    n.text = std::move(why);
    n.pc = pc;
    n.lockup = true;
    AddNotice(std::move(n));
    return -1;
}

uint32_t Interrupts::Reg(int id) const
{
    uint32_t v = 0;
    Uc::reg_read(m_uc, id, &v);
    return v;
}

void Interrupts::SetReg(int id, uint32_t v)
{
    Uc::reg_write(m_uc, id, &v);
}

// Accesses of 1, 2 or 4 bytes inside one word; 8-byte ones as two words.
uint64_t Interrupts::OnRead(uc_struct *, uint64_t offset, unsigned size, void *self)
{
    Interrupts *irq = static_cast<Interrupts *>(self);
    const uint32_t word = uint32_t(offset) & ~3u;
    uint64_t v = irq->ReadWord(word);
    if (size == 8)
        v |= uint64_t(irq->ReadWord(word + 4)) << 32;
    // A 2-byte read at offset 6 fetches word 4, shifts it right by 16 and keeps 0xFFFF. Size 8
    // skips the mask, as shifting by 64 bits is undefined.
    v >>= 8 * (offset & 3);
    return size >= 8 ? v : v & ((1ull << (8 * size)) - 1);
}

void Interrupts::OnWrite(uc_struct *, uint64_t offset, unsigned size, uint64_t value, void *self)
{
    Interrupts *irq = static_cast<Interrupts *>(self);
    const uint32_t word = uint32_t(offset) & ~3u;
    // Asked for before the size is looked at, because the 8-byte path returns early.
    if (irq->m_stopHook)
        irq->m_stopHook->StopBeforeNextInstruction();
    if (size == 8) {
        irq->WriteWord(word, uint32_t(value));
        irq->WriteWord(word + 4, uint32_t(value >> 32));
        return;
    }
    // A narrow write changes its bytes of the word as it reads back.
    const uint32_t shift = 8 * (offset & 3);
    // A byte written at offset 5 gives word 4, shift 8 and mask 0xFF00. Full words take the
    // constant, as a 32-bit shift of 1u is undefined.
    const uint32_t mask = size >= 4 ? 0xFFFFFFFFu : ((1u << (8 * size)) - 1) << shift;
    // A full-word write needs no old value, so MergeBase is not called for it.
    const uint32_t old = mask == 0xFFFFFFFFu ? 0 : irq->MergeBase(word);
    irq->WriteWord(word, (old & ~mask) | ((uint32_t(value) << shift) & mask));
}

} // namespace Vexlo
