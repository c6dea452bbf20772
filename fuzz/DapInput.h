// What the debug adapter's framing and request reader must hold on any
// bytes: the same messages whatever pieces the bytes arrive in, every message
// either a request or refused with a reason, fields read without throwing,
// and a request written out again reads back the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dap/DapFraming.h"
#include "dap/DapMessages.h"

// False when one of the rules above is broken.
inline bool CheckDapInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    auto read = [&](size_t piece, bool& broken) {
        FrameReader reader;
        std::vector<std::string> bodies;
        broken = false;
        for (size_t at = 0; at < size && !broken; at += piece) {
            reader.Append(bytes + at, piece < size - at ? piece : size - at);
            std::string body, error;
            for (;;) {
                const FrameReader::Status s = reader.Next(body, error);
                if (s == FrameReader::Status::Message) {
                    bodies.push_back(body);
                    continue;
                }
                // A drop counts in the sequence: whole and in pieces, the
                // same bytes are dropped at the same place.
                if (s == FrameReader::Status::Skipped) {
                    if (error.empty())
                        broken = true;
                    bodies.push_back("skipped");
                    continue;
                }
                broken = s == FrameReader::Status::Broken;
                break;
            }
        }
        return bodies;
    };
    bool brokenWhole = false, brokenPieces = false;
    const std::vector<std::string> whole = read(size ? size : 1, brokenWhole);
    const std::vector<std::string> pieces = read(1 + (size ? data[0] % 7 : 0), brokenPieces);
    if (whole != pieces || brokenWhole != brokenPieces)
        return false;
    for (const std::string& body : whole) {
        DapRequest request;
        std::string error;
        if (!ParseRequest(body, request, error)) {
            if (error.empty())
                return false;
            continue;
        }
        if (request.command.empty() || !request.arguments.is_object())
            return false;
        for (const char* name : {"program", "line", "variablesReference", "expression", "breakpoints", "source",
                                 "memoryReference", "count", "offset", "stopOnEntry", "format"}) {
            IntField(request.arguments, name);
            StringField(request.arguments, name);
            BoolField(request.arguments, name, false);
            if (const Json* list = ArrayField(request.arguments, name))
                for (const Json& item : *list)
                    IntField(item, "line"), StringField(item, "condition");
            if (const Json* object = ObjectField(request.arguments, name))
                StringField(*object, "path");
        }
        const std::string again = DumpMessage(request.arguments);
        if (Json::parse(again, nullptr, false) != request.arguments)
            return false;
        // A body framed again reads back as itself.
        FrameReader reader;
        const std::string framed = FrameMessage(body);
        reader.Append(framed.data(), framed.size());
        std::string back;
        if (reader.Next(back, error) != FrameReader::Status::Message || back != body)
            return false;
    }
    return true;
}
