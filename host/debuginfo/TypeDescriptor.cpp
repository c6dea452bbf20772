#include "debuginfo/TypeDescriptor.h"

int32_t TypeByteSize(TypeRef type)
{
    if (type.IsBasic()) {
        switch (type.BasicCode()) {
        case 2:
        case 3:
        case 13: return 1;
        case 4:
        case 5:
        case 10: return 2;
        case 6:
        case 7:
        case 8:
        case 9: return 4;
        case 12:
        case 14:
        case 15: return 8;
        default: return 0;
        }
    }
    const CTypdesc* descriptor = type.Descriptor();
    return descriptor != nullptr ? descriptor->ByteSize() : 0;
}

int32_t CTypdesc::ByteSize() const
{
    switch (kind) {
    case TK_STRUCT: return size;
    case TK_POINTER: return 3;
    case TK_SPACED_POINTER: return size;
    case TK_GENERIC_POINTER: return size / 8;
    case TK_ARRAY: {
        // Dimensions are chained through type; a chain longer than the
        // descriptor says is cut so a bad file cannot make this loop.
        int64_t elements = 1;
        const CTypdesc* dimension = this;
        int guard = 0;
        while (dimension != nullptr && dimension->kind == TK_ARRAY && guard++ < 256) {
            elements *= dimension->count;
            if (elements > 0x7FFFFFFF)
                return 0;
            if (dimension->type.IsDescriptor() && dimension->type.Descriptor()->kind == TK_ARRAY) {
                dimension = dimension->type.Descriptor();
                continue;
            }
            int64_t total = elements * TypeByteSize(dimension->type);
            return total > 0x7FFFFFFF ? 0 : static_cast<int32_t>(total);
        }
        return 0;
    }
    default: return 0;
    }
}
