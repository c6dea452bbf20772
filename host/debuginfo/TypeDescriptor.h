// C type descriptors of the loaded program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Processor.h"

class CTypdesc;

// Where a type is stored it is either a basic type code (below 0x20), a
// descriptor, or none. The plug-in interface passes both forms through the
// same pointer, so the reference keeps them in one pointer-sized word.
class TypeRef {
public:
    TypeRef() = default;
    static TypeRef Basic(int code) { return TypeRef(code > 0 && code < 0x20 ? uintptr_t(code) : 0); }
    static TypeRef Of(CTypdesc* descriptor) { return TypeRef(reinterpret_cast<uintptr_t>(descriptor)); }
    // What a plug-in hands over: a basic code cast to the pointer type, or a
    // descriptor of the host.
    static TypeRef FromExport(CTypdesc* value) { return TypeRef(reinterpret_cast<uintptr_t>(value)); }

    bool IsNone() const { return value_ == 0; }
    bool IsBasic() const { return value_ != 0 && value_ < 0x20; }
    bool IsDescriptor() const { return value_ >= 0x20; }
    int BasicCode() const { return IsBasic() ? static_cast<int>(value_) : 0; }
    CTypdesc* Descriptor() const { return IsDescriptor() ? reinterpret_cast<CTypdesc*>(value_) : nullptr; }
    CTypdesc* AsExport() const { return reinterpret_cast<CTypdesc*>(value_); }

    bool operator==(const TypeRef&) const = default;

private:
    explicit TypeRef(uintptr_t value) : value_(value) {}
    uintptr_t value_ = 0;
};

// The fields kind, size, count and offset come from TypeDescriptorFields,
// the part the processor plug-in reads and writes.
class CTypdesc : public TypeDescriptorFields {
public:
    virtual ~CTypdesc() = default;

    CTypdesc* parent = nullptr;  // the descriptor that referred to this one last
    std::string name;
    TypeRef type;
    TypeRef link;
    // Members of a list; the database owns them, the list only points.
    std::vector<CTypdesc*> members;

    // Size in bytes of a value of this type; 0 when it has none.
    int32_t ByteSize() const;
};

// Size in bytes of a stored type: basic codes by their table, descriptors
// by their kind.
int32_t TypeByteSize(TypeRef type);
