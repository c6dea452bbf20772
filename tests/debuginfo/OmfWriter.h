// Builds OMF-51 records for the reader's tests, for the record kinds SDCC
// never writes and for damaged files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class OmfWriter {
public:
    std::vector<uint8_t> bytes;

    // Content bytes are gathered with the helpers below and closed by End.
    OmfWriter& Begin(uint8_t type)
    {
        type_ = type;
        content_.clear();
        return *this;
    }
    OmfWriter& Byte(uint32_t value)
    {
        content_.push_back(static_cast<uint8_t>(value));
        return *this;
    }
    OmfWriter& Bytes(std::initializer_list<uint8_t> values)
    {
        content_.insert(content_.end(), values);
        return *this;
    }
    OmfWriter& Word(uint32_t value)  // low byte first
    {
        return Byte(value & 0xFF).Byte(value >> 8 & 0xFF);
    }
    OmfWriter& Name(const std::string& name)
    {
        Byte(static_cast<uint32_t>(name.size()));
        content_.insert(content_.end(), name.begin(), name.end());
        return *this;
    }
    // A type index of a type-definition record, escaped when above a byte
    // or when it equals the escape itself.
    OmfWriter& Index(uint32_t index)
    {
        if (index >= 0x100 || index == 0x1F)
            return Byte(0x1F).Byte(index >> 8).Byte(index & 0xFF);
        return Byte(index);
    }
    OmfWriter& End()
    {
        uint32_t length = static_cast<uint32_t>(content_.size()) + 1;
        std::vector<uint8_t> record{type_, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
        record.insert(record.end(), content_.begin(), content_.end());
        uint8_t sum = 0;
        for (uint8_t b : record)
            sum = static_cast<uint8_t>(sum + b);
        record.push_back(static_cast<uint8_t>(-sum));
        bytes.insert(bytes.end(), record.begin(), record.end());
        return *this;
    }

    // Whole records.
    OmfWriter& Scope(uint8_t block, const std::string& name) { return Begin(0x10).Byte(block).Name(name).End(); }
    OmfWriter& ModuleBegin(const std::string& name) { return Scope(0, name); }
    OmfWriter& ModuleEnd(const std::string& name) { return Scope(3, name); }
    OmfWriter& ProcedureBegin(const std::string& name) { return Scope(2, name); }
    OmfWriter& ProcedureEnd(const std::string& name) { return Scope(5, name); }
    OmfWriter& Content(uint32_t offset, const std::vector<uint8_t>& data)
    {
        Begin(0x06).Byte(0).Word(offset);
        content_.insert(content_.end(), data.begin(), data.end());
        return End();
    }
    struct Symbol {
        uint8_t info;
        uint32_t offset;
        uint8_t type;
        std::string name;
    };
    // definition 0 locals, 1 publics, 2 segment symbols.
    OmfWriter& Symbols(uint8_t definition, std::initializer_list<Symbol> symbols, uint8_t record = 0x12)
    {
        Begin(record).Byte(definition);
        for (const Symbol& s : symbols)
            Byte(0).Byte(s.info).Word(s.offset).Byte(s.type).Name(s.name);
        return End();
    }
    struct Line {
        uint32_t offset;
        uint32_t line;
    };
    OmfWriter& Lines(std::initializer_list<Line> lines)
    {
        Begin(0x12).Byte(3);
        for (const Line& l : lines)
            Byte(0).Word(l.offset).Word(l.line);
        return End();
    }
    OmfWriter& SourceName(const std::string& name) { return Begin(0x24).Bytes({0, 0, 0}).Name(name).End(); }

private:
    uint8_t type_ = 0;
    std::vector<uint8_t> content_;
};
