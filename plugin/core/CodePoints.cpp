// Code points: the flags beside every address and the list of the listed ones.
#include "core/ControllerCore.h"

namespace {

constexpr int32_t kAccessFlags = CPF_READ | CPF_WRITE;

bool IsCodeSpace(int32_t space)
{
    return space == 0 || space == 'C' || space == 'c';
}

uint32_t CodePointKey(int32_t letter, uint32_t address)
{
    return (uint32_t(letter & 0xFF) << 24) | (address & 0xFFFFFF);
}

}  // namespace

CodePointNode* CControllerCore::FindCodePoint(int32_t letter, uint32_t address) const
{
    const auto found = codePointIndex.find(CodePointKey(letter, address));
    return found == codePointIndex.end() ? nullptr : found->second;
}

void CControllerCore::InsertCodePoint(const CodePointEntry& entry)
{
    auto* n = new CodePointNode{entry, nullptr, nullptr};
    codePointIndex[CodePointKey(entry.space, uint32_t(entry.address))] = n;
    if (entry.flags & CPF_BREAK) {
        n->prev = codePointTail;
        if (codePointTail)
            codePointTail->next = n;
        else
            codePointHead = n;
        codePointTail = n;
    } else {
        n->next = codePointHead;
        if (codePointHead)
            codePointHead->prev = n;
        else
            codePointTail = n;
        codePointHead = n;
    }
}

void CControllerCore::RemoveCodePoint(CodePointNode* n)
{
    codePointIndex.erase(CodePointKey(n->entry.space, uint32_t(n->entry.address)));
    if (n->prev)
        n->prev->next = n->next;
    else
        codePointHead = n->next;
    if (n->next)
        n->next->prev = n->prev;
    else
        codePointTail = n->prev;
    delete n;
}

void CControllerCore::ClearCodePointList()
{
    while (codePointHead)
        RemoveCodePoint(codePointHead);
}

int32_t CControllerCore::SetCodePoint(uint32_t address, int32_t flags, int32_t space)
{
    if (IsCodeSpace(space)) {
        uint32_t a = address & 0xFFFF;
        code[a] = uint16_t((code[a] & 0x00FF) | (flags & 0xFF00));
        if (flags & (CPF_TEMP | CPF_TRACE | CPF_MEASURE))
            return 1;
        if (CodePointNode* n = FindCodePoint('c', a)) {
            // The count follows the listed read/write points, whatever the
            // entry was before.
            accessWatchCount += ((flags & kAccessFlags) != 0) - ((n->entry.flags & kAccessFlags) != 0);
            n->entry.flags = flags;
            return 0;
        }
        InsertCodePoint(CodePointEntry{0, int32_t(a), flags, 'c'});
        if (flags & kAccessFlags)
            ++accessWatchCount;
        return 1;
    }

    uint8_t* flagByte;
    int32_t letter;
    uint32_t a;
    switch (space) {
    case 1:
    case 'X':
    case 'x':
        a = address & 0xFFFF;
        flagByte = &xdataFlags[a];
        letter = 'x';
        break;
    case 3:
        if (address >= 0x100)
            return 0;
        [[fallthrough]];
    case 'I':
    case 'i':
        a = address & 0xFF;
        flagByte = a < 0x80 ? &directFlags[a] : &upperIdataFlags[a - 0x80];
        letter = 'i';
        break;
    case 2:
        if (address >= 0x100 || !(flags & kAccessFlags))
            return 0;
        [[fallthrough]];
    case 'D':
    case 'd':
        a = address & 0xFF;
        flagByte = &directFlags[a];
        letter = 'd';
        break;
    default: return 0;
    }

    *flagByte = uint8_t((*flagByte & AF_PORT) | ((flags >> 8) & (AF_READ | AF_WRITE)));
    if (CodePointNode* n = FindCodePoint(letter, a)) {
        n->entry.flags = flags & kAccessFlags;
        if (n->entry.flags == 0) {
            RemoveCodePoint(n);
            --accessWatchCount;
        }
        return 0;
    }
    if (flags & kAccessFlags) {
        InsertCodePoint(CodePointEntry{0, int32_t(a), flags & kAccessFlags, letter});
        ++accessWatchCount;
        return 1;
    }
    return 0;
}

int32_t CControllerCore::ClearCodePoint(uint32_t address, int32_t space)
{
    if (IsCodeSpace(space)) {
        uint32_t a = address & 0xFFFF;
        uint16_t old = code[a];
        code[a] = uint16_t(old & 0xE0FF);
        CodePointNode* n = FindCodePoint('c', a);
        if (!n)
            return 0;
        if (n->entry.flags & kAccessFlags)
            --accessWatchCount;
        RemoveCodePoint(n);
        return 1;
    }

    int32_t letter;
    uint32_t a;
    switch (space) {
    case 1:
    case 'X':
    case 'x':
        a = address & 0xFFFF;
        xdataFlags[a] = 0;
        letter = 'x';
        break;
    case 3:
        if (address > 0xFF)
            return 0;
        [[fallthrough]];
    case 'I':
    case 'i':
        a = address & 0xFF;
        (a < 0x80 ? directFlags[a] : upperIdataFlags[a - 0x80]) = 0;
        letter = 'i';
        break;
    case 2:
        if (address > 0xFF)
            return 0;
        [[fallthrough]];
    case 'D':
    case 'd':
        a = address & 0xFF;
        directFlags[a] &= AF_PORT;
        letter = 'd';
        break;
    default: return 0;
    }
    CodePointNode* n = FindCodePoint(letter, a);
    if (!n)
        return 0;
    RemoveCodePoint(n);
    --accessWatchCount;
    return 1;
}

int32_t CControllerCore::GetRawFlags(uint32_t address, int32_t space)
{
    switch (space) {
    case 0:
    case 'C':
    case 'c': return code[address & 0xFFFF] & 0xFF00;
    case 1:
    case 'X':
    case 'x': return xdataFlags[address & 0xFFFF] << 8;
    case 2:
    case 'D':
    case 'd': return (directFlags[address & 0xFF] & (AF_READ | AF_WRITE)) << 8;
    case 3:
    case 'I':
    case 'i': {
        uint32_t a = address & 0xFF;
        return (a < 0x80 ? directFlags[a] : upperIdataFlags[a - 0x80]) << 8;
    }
    default: return 0;
    }
}

int32_t CControllerCore::GetCodePointFlags(uint32_t address, int32_t mask, int32_t space)
{
    int32_t f = GetRawFlags(address, space);
    if (IsCodeSpace(space)) {
        bool userBreak = (f & CPF_BREAK) && !(f & CPF_TEMP);
        if (!userBreak && !(f & kAccessFlags))
            f = 0;
    }
    return mask ? (f & mask) : f;
}

int32_t CControllerCore::ClearTemporaryBreakpoint(uint32_t address)
{
    uint32_t a = address & 0xFFFF;
    if (!(code[a] & CPF_TEMP))
        return 0;
    code[a] = uint16_t(code[a] & ~(CPF_BREAK | CPF_TEMP | CPF_DISABLED));
    return 1;
}

int32_t CControllerCore::EnumCodePoints(intptr_t* cursor, CodePointEntry* entry)
{
    if (!cursor || !entry || *cursor == -1 || !codePointHead)
        return 0;
    CodePointNode* n = codePointHead;
    if (*cursor != 0) {
        // The cursor comes from outside: only a key of a listed node counts.
        const auto found = *cursor > 0 && *cursor <= intptr_t(UINT32_MAX) + 1
                               ? codePointIndex.find(uint32_t(*cursor - 1))
                               : codePointIndex.end();
        if (found == codePointIndex.end())
            return 0;
        n = found->second;
    }
    *entry = n->entry;
    *cursor = n->next ? intptr_t(CodePointKey(n->next->entry.space, uint32_t(n->next->entry.address))) + 1 : 0;
    return 1;
}
