#include "debuginfo/AbsoluteReader.h"

#include <string>
#include <vector>

#include "common/Processor.h"
#include "debuginfo/DebugDatabase.h"

RecordStatus ReadObjectRecord(ByteCursor& file, ObjectRecord& record)
{
    if (file.Remaining() < 3)
        return RecordStatus::EndOfFile;
    const uint8_t* start = file.Here();
    uint32_t length = static_cast<uint32_t>(start[1]) | static_cast<uint32_t>(start[2]) << 8;
    // The whole record is length + 3 bytes; counted wide so that a length
    // near 0xFFFF cannot wrap to a short read.
    size_t total = static_cast<size_t>(length) + 3;
    if (file.Remaining() < total)
        return RecordStatus::EndOfFile;
    uint8_t sum = 0;
    for (size_t i = 0; i < total; ++i)
        sum = static_cast<uint8_t>(sum + start[i]);
    file.Skip(total);
    if (sum != 0)
        return RecordStatus::BadChecksum;
    record.type = start[0];
    record.length = length;
    record.content = start + 3;
    record.contentLength = length > 0 ? length - 1 : 0;
    return RecordStatus::Ok;
}

namespace {

// A bounded reader over one record's content. Reading past the end sets
// the overrun flag and yields zeros; the caller then stops as it would at a
// truncated record.
class Fields {
public:
    Fields(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Overrun() const { return overrun_; }
    bool AtEnd() const { return position_ >= size_; }
    size_t Position() const { return position_; }

    uint8_t Byte()
    {
        if (position_ >= size_) {
            overrun_ = true;
            return 0;
        }
        return data_[position_++];
    }
    uint16_t Word()  // low byte first
    {
        uint16_t low = Byte();
        return static_cast<uint16_t>(low | Byte() << 8);
    }
    uint16_t WordHighFirst()
    {
        uint16_t high = Byte();
        return static_cast<uint16_t>(high << 8 | Byte());
    }
    std::string Name()
    {
        size_t length = Byte();
        if (overrun_ || length > size_ - position_) {
            overrun_ = true;
            position_ = size_;
            return {};
        }
        std::string name(reinterpret_cast<const char*>(data_ + position_), length);
        position_ += length;
        return name;
    }
    void Skip(size_t count)
    {
        if (count > size_ - position_) {
            overrun_ = true;
            position_ = size_;
            return;
        }
        position_ += count;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
    bool overrun_ = false;
};

std::string DirectoryOf(const std::string& path)
{
    // Paths written on other systems may use either separator.
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The descriptor an index of 0x20 or more designates in the pending list,
// or null when it lies outside.
CTypdesc* Designated(const std::vector<CTypdesc*>& pending, uint32_t index)
{
    if (index < 0x20 || index - 0x20 >= pending.size())
        return nullptr;
    return pending[index - 0x20];
}

// A raw index from a type record: a basic code below 0x20, resolved later
// otherwise.
struct RawRefs {
    uint32_t type = 0;
    uint32_t link = 0;
    std::vector<uint32_t> memberTypes;
};

}  // namespace

class DebugDatabase::Reader {
public:
    Reader(DebugDatabase& database, CProcessor* processor, const std::string& path)
        : db_(database), processor_(processor), directory_(DirectoryOf(path))
    {
    }

    // False when the record's fields run past its end.
    bool Dispatch(const ObjectRecord& record);

private:
    bool Content(Fields& fields, const uint8_t* data, size_t contentLength);
    bool Scope(Fields& fields);
    bool DebugItems(Fields& fields);
    bool SourceName(Fields& fields);
    void ModuleBegin(const std::string& name);
    void CheckSource(const std::string& name);
    TypeRef SymbolType(uint32_t index) const;

    ModuleInfo* CurrentModule() const { return db_.ModuleAt(currentModule_); }

    DebugDatabase& db_;
    CProcessor* processor_;
    std::string directory_;
    int currentModule_ = -1;
    int pendingModule_ = 0;
    ProcedureInfo* currentProcedure_ = nullptr;
    ProcedureInfo* libraryProcedure_ = nullptr;
    std::string pendingLabel_;
    bool extendedDebug_ = false;
};

bool DebugDatabase::Reader::Dispatch(const ObjectRecord& record)
{
    Fields fields(record.content, record.contentLength);
    switch (record.type) {
    case OMF_CONTENT: return Content(fields, record.content, record.contentLength);
    case OMF_SCOPE: return Scope(fields);
    case OMF_DEBUG_ITEMS: return DebugItems(fields);
    case OMF_TYPE_DEFINITION: return db_.ReadTypeRecord(record.content, record.contentLength);
    case OMF_EXTENDED_DEBUG_ITEMS:
        extendedDebug_ = true;
        db_.extendedDebugSeen = true;
        if (ModuleInfo* module = CurrentModule())
            module->extendedDebug = 1;
        return DebugItems(fields);
    case OMF_SOURCE_NAME: return SourceName(fields);
    default: return true;
    }
}

bool DebugDatabase::Reader::Content(Fields& fields, const uint8_t* data, size_t contentLength)
{
    fields.Byte();  // segment id
    uint32_t offset = fields.Word();
    if (fields.Overrun())
        return false;
    size_t length = contentLength - 3;
    if (length == 0)
        return true;
    uint32_t first = offset;
    uint32_t last = offset + static_cast<uint32_t>(length) - 1;

    ModuleInfo* module = CurrentModule();
    if (module != nullptr && currentProcedure_ != nullptr) {
        db_.WidenProcedure(module, currentProcedure_, first);
        db_.WidenProcedure(module, currentProcedure_, last);
        pendingModule_ = 0;
    } else if (module == nullptr) {
        ModuleInfo* library = db_.ModuleAt(0);
        if (pendingModule_ == 0 && pendingLabel_.empty()) {
            libraryProcedure_ = db_.AddProcedure(library, "LIB", first, last, nullptr);
        } else if (pendingModule_ == 0) {
            libraryProcedure_ = db_.AddProcedure(library, pendingLabel_, first, last, library);
            pendingLabel_.clear();
        } else {
            db_.AddProcedure(db_.ModuleAt(pendingModule_), "LIB", first, last, nullptr);
        }
    } else {
        ModuleInfo* owner = db_.OwnerModuleForCode(first);
        if (!pendingLabel_.empty()) {
            libraryProcedure_ = db_.AddProcedure(owner, pendingLabel_, first, last, owner);
            pendingLabel_.clear();
        } else {
            db_.AddProcedure(owner, "CONST", first, last, nullptr);
        }
    }
    // Every code byte reaches code memory, whoever owns the block.
    if (processor_ != nullptr)
        processor_->LoadCode(offset, data + 3, static_cast<uint32_t>(length), MS_CODE);
    return true;
}

bool DebugDatabase::Reader::Scope(Fields& fields)
{
    uint8_t blockType = fields.Byte();
    std::string name = fields.Name();
    if (fields.Overrun())
        return false;
    ModuleInfo* module = CurrentModule();
    switch (blockType) {
    case 0: ModuleBegin(name); break;
    case 2:
        if (module != nullptr)
            currentProcedure_ = db_.AddScopeProcedure(module, name);
        break;
    case 3:
        if (module != nullptr) {
            currentProcedure_ = nullptr;
            extendedDebug_ = false;
            db_.ReorderProcedures(module);
            currentModule_ = -1;
        }
        break;
    case 5:
        if (extendedDebug_)
            currentProcedure_ = nullptr;
        break;
    default: break;
    }
    return true;
}

void DebugDatabase::Reader::ModuleBegin(const std::string& name)
{
    if (name.rfind("?C", 0) == 0) {
        currentModule_ = 0;
        pendingLabel_ = name;
        return;
    }
    ModuleInfo* module = db_.AddModule(name, "");
    currentModule_ = pendingModule_ = module->index;
    pendingLabel_.clear();
    CheckSource(name);
}

void DebugDatabase::Reader::CheckSource(const std::string& name)
{
    std::string source = directory_ + name + ".c";
    if (!FileIsNonEmpty(source)) {
        source = directory_ + name + ".c51";
        if (!FileIsNonEmpty(source))
            return;
    }
    int64_t time = 0;
    if (!FileModificationTime(source, time) || time <= db_.absoluteFileTime)
        return;
    if (db_.messages_ != nullptr) {
        std::string text =
            "The source file % is newer than the absolut file. This could cause problems with "
            "the attachment or most unfortunately a crash of the program !";
        text.replace(text.find('%'), 1, std::string(" ").append(FileNameOf(source)));
        db_.messages_->ShowMessage(text, kSourceNewerCaption, MessageIcon::Exclamation);
    }
}

TypeRef DebugDatabase::Reader::SymbolType(uint32_t index) const
{
    if (index >= 0x20)
        return TypeRef::Of(Designated(db_.pendingTypes_, index));
    if (extendedDebug_)
        return TypeRef::Basic(static_cast<int>(index));
    return TypeRef::Basic(pendingModule_ != 0 ? 3 : 5);
}

bool DebugDatabase::Reader::DebugItems(Fields& fields)
{
    uint8_t definition = fields.Byte();
    bool complete = !fields.Overrun();
    while (complete && !fields.AtEnd()) {
        if (definition == 3) {
            fields.Byte();  // segment id
            uint32_t offset = fields.Word();
            uint32_t line = fields.Word();
            if (fields.Overrun()) {
                complete = false;
                break;
            }
            if (currentModule_ != -1)
                db_.AddLineRecord(offset, line, currentModule_);
            continue;
        }
        fields.Byte();  // segment id
        int info = fields.Byte();
        uint32_t offset = fields.Word();
        uint32_t typeIndex = fields.Byte();
        std::string name = fields.Name();
        if (fields.Overrun()) {
            complete = false;
            break;
        }
        int space = info & 7;
        if (definition == 0 || definition == 1) {
            int kind = definition + 1;
            if (currentModule_ != 0) {
                db_.AddSymbol(offset, name, kind, space, currentModule_, currentProcedure_, SymbolType(typeIndex));
            } else if (libraryProcedure_ != nullptr) {
                db_.AddSymbol(offset, name, kind, space, 0, libraryProcedure_, TypeRef());
            }
        } else if (space == 0) {
            TypeRef type = typeIndex >= 0x20 ? TypeRef::Of(Designated(db_.pendingTypes_, typeIndex))
                                             : TypeRef::Basic(static_cast<int>(typeIndex));
            db_.AddSymbol(offset, name, SK_GLOBAL, 0, currentModule_, nullptr, type);
        }
    }
    // A type-definition record serves the one debug-items record after it.
    db_.pendingTypes_.clear();
    return complete;
}

bool DebugDatabase::Reader::SourceName(Fields& fields)
{
    fields.Skip(3);
    std::string name = fields.Name();
    if (fields.Overrun())
        return false;
    ModuleInfo* module = CurrentModule();
    if (!db_.sourcePathPrefix.empty() && module != nullptr)
        module->sourcePath = db_.sourcePathPrefix + name;
    return true;
}

int DebugDatabase::ReadAbsoluteFile(const std::string& path, ProgressSink* progress)
{
    extendedDebugSeen = false;
    std::vector<uint8_t> image;
    if (!ReadFileImage(path, image))
        return -1;
    return ReadAbsoluteImage(image.data(), image.size(), path, progress);
}

int DebugDatabase::ReadAbsoluteImage(const uint8_t* data, size_t size, const std::string& path, ProgressSink* progress)
{
    extendedDebugSeen = false;
    if (progress != nullptr)
        progress->SetProgressRange(size);
    AddModule("LIBRARY", "");
    Reader reader(*this, processor_, path);
    ByteCursor file(data, size);
    ObjectRecord record;
    for (;;) {
        RecordStatus status = ReadObjectRecord(file, record);
        if (status == RecordStatus::EndOfFile)
            break;
        if (status == RecordStatus::BadChecksum) {
            pendingTypes_.clear();
            return 0;
        }
        if (progress != nullptr)
            progress->SetProgressPosition(file.Position());
        // A field that runs past its record ends the read as a truncated
        // record would.
        if (!reader.Dispatch(record))
            break;
    }
    pendingTypes_.clear();
    return 1;
}

namespace {

// A type index of a type-definition record: one byte, or 0x1F followed by
// two bytes high first.
uint32_t TypeIndex(Fields& fields)
{
    uint8_t index = fields.Byte();
    return index == 0x1F ? fields.WordHighFirst() : index;
}

TypeRef BasicOrNone(uint32_t index)
{
    return index < 0x20 ? TypeRef::Basic(static_cast<int>(index)) : TypeRef();
}

}  // namespace

bool DebugDatabase::ReadTypeRecord(const uint8_t* content, size_t length)
{
    pendingTypes_.clear();
    std::vector<RawRefs> raw;  // beside each pending entry
    std::vector<std::vector<CTypdesc*>> memberLists;
    Fields fields(content, length);
    bool complete = true;

    while (!fields.AtEnd()) {
        uint8_t kind = fields.Byte();
        if (kind < 0x20)
            continue;
        CTypdesc* descriptor = CreateTypdesc(kind);
        size_t position = pendingTypes_.size();
        pendingTypes_.push_back(descriptor);
        raw.emplace_back();
        RawRefs& refs = raw.back();
        switch (kind) {
        case TK_LIST: {
            uint16_t count = fields.Word();
            descriptor->count = count;
            for (uint32_t i = 0; i < count && !fields.Overrun(); ++i) {
                uint16_t value = fields.Word();
                uint32_t index = TypeIndex(fields);
                std::string name = fields.Name();
                if (fields.Overrun())
                    break;
                CTypdesc* member = CreateTypdesc(index < 0x1F ? static_cast<int32_t>(index) : 0);
                member->parent = descriptor;
                member->offset = value;
                member->name = name;
                member->type = BasicOrNone(index);
                descriptor->members.push_back(member);
                refs.memberTypes.push_back(index);
            }
            break;
        }
        case TK_POINTER: refs.type = TypeIndex(fields); break;
        case TK_ARRAY: {
            uint8_t dimensions = fields.Byte();
            CTypdesc* dimension = descriptor;
            for (uint32_t d = 0; d < dimensions && !fields.Overrun(); ++d) {
                if (d > 0) {
                    CTypdesc* next = CreateTypdesc(TK_ARRAY);
                    dimension->type = TypeRef::Of(next);
                    next->parent = dimension;
                    dimension = next;
                }
                dimension->size = dimensions;
                dimension->offset = static_cast<uint16_t>(d);
                dimension->count = fields.Word();
            }
            uint32_t element = TypeIndex(fields);
            if (dimensions == 0)
                dimension->size = 0;
            // The element type must be an entry before this one.
            if (element >= 0x20) {
                CTypdesc* target = element - 0x20 < position ? pendingTypes_[element - 0x20] : nullptr;
                dimension->type = TypeRef::Of(target);
                if (target != nullptr)
                    target->parent = dimension;
            } else {
                dimension->type = TypeRef::Basic(static_cast<int>(element));
            }
            break;
        }
        case TK_FUNCTION:
            refs.type = TypeIndex(fields);
            refs.link = TypeIndex(fields);
            break;
        case TK_TYPENAME:
            descriptor->offset = static_cast<uint16_t>(TypeIndex(fields));
            descriptor->name = fields.Name();
            break;
        case TK_STRUCT:
            descriptor->size = fields.Word();
            refs.type = TypeIndex(fields);
            refs.link = TypeIndex(fields);
            break;
        case TK_BITFIELD:
            descriptor->count = fields.Byte();
            descriptor->offset = static_cast<uint16_t>(static_cast<int8_t>(fields.Byte()));
            descriptor->size = fields.Byte();
            break;
        case TK_SPACED_POINTER:
            refs.type = TypeIndex(fields);
            descriptor->size = fields.Byte();
            descriptor->offset = fields.Byte();
            break;
        case TK_GENERIC_POINTER:
            descriptor->count = fields.Byte();
            descriptor->size = fields.Byte();
            descriptor->offset = fields.Byte();
            refs.link = fields.Byte();
            fields.Skip(3);
            refs.type = TypeIndex(fields);
            break;
        default: break;
        }
        if (kind != TK_ARRAY && kind != TK_LIST) {
            descriptor->type = BasicOrNone(refs.type);
            descriptor->link = BasicOrNone(refs.link);
        }
        if (fields.Overrun()) {
            complete = false;
            break;
        }
    }

    // Step 1: indexes to descriptors, from the last entry to the first. An
    // index that designates no descriptor, or the entry itself, stays none:
    // taken as an address it would point anywhere.
    bool linksResolvable = true;
    for (size_t i = pendingTypes_.size(); i-- > 0 && linksResolvable;) {
        CTypdesc* entry = pendingTypes_[i];
        const RawRefs& refs = raw[i];
        if (entry->kind != TK_ARRAY && refs.type >= 0x20 && refs.type - 0x20 != i) {
            if (CTypdesc* target = Designated(pendingTypes_, refs.type)) {
                entry->type = TypeRef::Of(target);
                target->parent = entry;
            }
        }
        for (size_t m = 0; m < refs.memberTypes.size(); ++m) {
            uint32_t index = refs.memberTypes[m];
            if (index < 0x20)
                continue;
            CTypdesc* target = Designated(pendingTypes_, index);
            if (target == nullptr)
                break;
            CTypdesc* member = entry->members[m];
            member->type = TypeRef::Of(target);
            if (member->kind == 0) {
                member->kind = target->kind;
                target->parent = member;
            }
        }
        if (refs.link >= 0x20 && refs.link - 0x20 != i) {
            CTypdesc* target = Designated(pendingTypes_, refs.link);
            if (target == nullptr) {
                linksResolvable = false;
                continue;
            }
            entry->link = TypeRef::Of(target);
            target->parent = entry;
        }
    }

    // Step 2: a structure declared ahead with an empty member list takes the
    // first list above it. parent links may form a cycle in a bad file, so
    // the walk is bounded by the number of descriptors.
    for (const auto& owned : types_) {
        CTypdesc* structure = owned.get();
        if (structure->kind != TK_STRUCT)
            continue;
        CTypdesc* list = structure->type.Descriptor();
        if (list == nullptr || list->kind != TK_LIST || !list->members.empty())
            continue;
        CTypdesc* walk = structure->parent;
        for (size_t steps = 0; walk != nullptr && steps < types_.size(); ++steps) {
            if (walk->kind == TK_LIST) {
                structure->type = TypeRef::Of(walk);
                break;
            }
            walk = walk->parent;
        }
    }
    return complete;
}
