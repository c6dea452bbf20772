// The memory configuration: which CODE, XDATA and IDATA ranges the target
// really has. Restricting a space turns the guarded step on.
#include "core/ControllerCore.h"

namespace {

constexpr int32_t kRestrictedBit = 8;

int32_t RangeLetter(int32_t space)
{
    switch (space) {
    case 0:
    case 'C':
    case 'c': return 'C';
    case 'X':
    case 'x': return 'X';
    case 'I':
    case 'i': return 'I';
    default: return 0;
    }
}

int32_t SpaceBit(int32_t letter)
{
    return letter == 'C' ? 1 : letter == 'X' ? 2 : 4;
}

}  // namespace

void CControllerCore::ClearRangeList()
{
    while (rangeHead) {
        MemoryRangeNode* next = rangeHead->next;
        delete rangeHead;
        rangeHead = next;
    }
}

static void PushFront(MemoryRangeNode*& head, const MemoryRange& r)
{
    head = new MemoryRangeNode{r, head};
}

int32_t CControllerCore::IsAddressAvailable(uint32_t address, int32_t space)
{
    if (unrestrictedMask == 7)
        return 1;
    for (MemoryRangeNode* n = rangeHead; n; n = n->next)
        if (n->range.space == space && uint32_t(n->range.first) <= address && address <= uint32_t(n->range.last))
            return 1;
    return 0;
}

int32_t CControllerCore::AddMemoryRange(int32_t space, uint32_t first, uint32_t last)
{
    auto count = [this] {
        int32_t n = 0;
        for (MemoryRangeNode* p = rangeHead; p; p = p->next)
            ++n;
        return n;
    };
    if (space == -1) {
        if (unrestrictedMask & kRestrictedBit)
            --accessWatchCount;
        ClearRangeList();
        PushFront(rangeHead, {'D', 0, 0xFF, 0});
        PushFront(rangeHead, {'C', 0, 0xFFFF, 1});
        PushFront(rangeHead, {'X', 0, 0xFFFF, 1});
        PushFront(rangeHead, {'I', 0, 0xFF, 1});
        unrestrictedMask = 7;
        return count();
    }
    if (space == 'D' || space == 'd')
        return count();
    const int32_t letter = RangeLetter(space);
    if (letter == 0)
        return -1;

    const uint32_t fullLast = letter == 'I' ? 0xFF : 0xFFFF;
    const int32_t bit = SpaceBit(letter);
    if (first == 0 && last == fullLast) {
        if ((unrestrictedMask | bit) == 15) {
            unrestrictedMask &= ~kRestrictedBit;
            --accessWatchCount;
        }
        unrestrictedMask |= bit;
    } else {
        if (unrestrictedMask == 7) {
            ++accessWatchCount;
            unrestrictedMask |= kRestrictedBit;
        }
        unrestrictedMask &= ~bit;
    }
    PushFront(rangeHead, {letter, int32_t(first), int32_t(last), 1});

    // Merge overlapping ranges of one space until nothing changes.
    for (bool changed = true; changed;) {
        changed = false;
        for (MemoryRangeNode* q = rangeHead; q && !changed; q = q->next) {
            for (MemoryRangeNode** link = &q->next; *link && !changed; link = &(*link)->next) {
                MemoryRangeNode* s = *link;
                if (s->range.space != q->range.space)
                    continue;
                MemoryRange& a = q->range;
                const MemoryRange& b = s->range;
                if (a.first <= b.first && b.last <= a.last) {
                    // s lies within q
                } else if (b.first < a.first && a.first <= b.last && b.last <= a.last) {
                    a.first = b.first;
                } else if (a.first <= b.first && b.first <= a.last && a.last < b.last) {
                    a.last = b.last;
                } else if (b.first < a.first && b.last >= a.last) {
                    a = b;
                } else {
                    continue;
                }
                *link = s->next;
                delete s;
                changed = true;
                break;  // the list changed under the walk: start the pass again
            }
        }
    }
    return count();
}

int32_t CControllerCore::RemoveMemoryRange(int32_t index, int32_t space)
{
    if (index == -1 && space != 0) {
        for (MemoryRangeNode** link = &rangeHead; *link;) {
            MemoryRangeNode* n = *link;
            if (n->range.space == space || n->range.space == space - 0x20) {
                *link = n->next;
                delete n;
            } else {
                link = &n->next;
            }
        }
        return 1;
    }
    if (index == -1) {
        ClearRangeList();
        PushFront(rangeHead, {'D', 0, 0xFF, 0});
        return 0;
    }
    if (index < 0)
        return 0;
    MemoryRangeNode** link = &rangeHead;
    for (int32_t i = 0; *link && i < index; ++i)
        link = &(*link)->next;
    if (!*link)
        return 0;
    MemoryRangeNode* n = *link;
    *link = n->next;
    delete n;
    return 1;
}

int32_t CControllerCore::GetMemoryRange(MemoryRange* range, int32_t index)
{
    if (!range || index < 0)
        return -1;
    MemoryRangeNode* n = rangeHead;
    for (int32_t i = 0; n && i < index; ++i)
        n = n->next;
    if (!n)
        return -1;
    *range = n->range;
    return index + 1;
}
