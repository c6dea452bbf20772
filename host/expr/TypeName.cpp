#include "expr/TypeName.h"

#include "expr/ExprValue.h"

namespace {

const char* BasicName(int code)
{
    switch (code) {
    case BT_BIT: return "__bit";
    case BT_SCHAR: return "signed char";
    case BT_UCHAR: return "unsigned char";
    case BT_SINT: return "int";
    case BT_UINT: return "unsigned int";
    case BT_SLONG: return "long";
    case BT_ULONG:
    case BT_U32: return "unsigned long";
    case BT_FLOAT:
    case BT_FLOAT_ALT: return "float";
    case BT_DOUBLE: return "double";
    case BT_BOOL: return "bool";
    case BT_SLLONG: return "long long";
    case BT_ULLONG: return "unsigned long long";
    default: return nullptr;  // BT_CODE_LABEL and anything unknown
    }
}

// The memory-space codes of a spaced pointer's target.
const char* SpaceKeyword(int space)
{
    switch (space) {
    case 1: return "__idata";
    case 2: return "__xdata";
    case 3: return "__pdata";
    case 4: return "__data";
    case 5: return "__code";
    default: return nullptr;
    }
}

std::string Joined(const std::string& left, const std::string& right)
{
    if (left.empty() || right.empty())
        return left + right;
    return left + " " + right;
}

// C's inside-out declarators: the text around the name (declarator) grows
// while the type is unwound, and the space keyword of the enclosing pointer
// (qualifier) lands on the object it qualifies. depth bounds a chain that a
// bad file made circular.
std::string Declare(TypeRef type, std::string declarator, const std::string& qualifier, int depth)
{
    if (depth > 64)
        return {};
    if (type.IsNone())
        return Joined(Joined("void", qualifier), declarator);
    if (type.IsBasic()) {
        const char* name = BasicName(type.BasicCode());
        return name ? Joined(Joined(name, qualifier), declarator) : std::string();
    }
    const CTypdesc& d = *type.Descriptor();
    switch (d.kind) {
    case TK_POINTER:
    case TK_GENERIC_POINTER:
    case TK_SPACED_POINTER: {
        const char* target = d.kind == TK_SPACED_POINTER ? SpaceKeyword(d.offset) : nullptr;
        std::string inner = Joined(Joined("*", qualifier), declarator);
        // A pointer to an array or a function binds tighter than their
        // brackets: int (*)[4].
        const int targetKind = d.type.IsDescriptor() ? d.type.Descriptor()->kind : 0;
        if (targetKind == TK_ARRAY || targetKind == TK_FUNCTION)
            inner = "(" + inner + ")";
        return Declare(d.type, inner, target ? target : "", depth + 1);
    }
    case TK_ARRAY: return Declare(d.type, declarator + "[" + std::to_string(d.count) + "]", qualifier, depth + 1);
    case TK_FUNCTION: return Declare(d.type, declarator + "()", "", depth + 1);
    case TK_STRUCT: {
        const CTypdesc* tag = d.link.Descriptor();
        const std::string name = tag && !tag->name.empty() ? "struct " + tag->name : std::string("struct");
        return Joined(Joined(name, qualifier), declarator);
    }
    case TK_TYPENAME: return d.name.empty() ? std::string() : Joined(Joined(d.name, qualifier), declarator);
    case TK_BITFIELD:
        // count tells the base type: 1 an int, 0 a char.
        return Joined(Joined(d.count ? "unsigned int" : "unsigned char", qualifier), declarator) + " : " +
               std::to_string(d.size);
    default: return {};  // a member list is no value's type
    }
}

}  // namespace

std::string CTypeName(TypeRef type)
{
    if (type.IsNone() || (type.IsBasic() && !BasicName(type.BasicCode())))
        return {};
    return Declare(type, "", "", 0);
}
