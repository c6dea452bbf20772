// Reading protocol messages with nlohmann-json without letting a value of the
// wrong type throw: every field is read through these checks, and a message
// that is not a request is told apart before anything looks at its fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

using Json = nlohmann::json;

struct DapRequest {
    int64_t seq = 0;
    std::string command;
    Json arguments = Json::object();
};

// Parses a message body. A request yields true; anything else false with a
// reason (and, when the body was at least an object with a sequence number
// and a command, those in seq and command, so the error can answer it).
bool ParseRequest(const std::string& body, DapRequest& request, std::string& error);

// Typed reads of an object's fields: the fallback when the field is missing,
// nullopt (or the fallback) when it has another type.
const Json* Field(const Json& object, const char* name);
std::optional<int64_t> IntField(const Json& object, const char* name);
std::optional<std::string> StringField(const Json& object, const char* name);
bool BoolField(const Json& object, const char* name, bool fallback);
// The field when it is an array, else null.
const Json* ArrayField(const Json& object, const char* name);
const Json* ObjectField(const Json& object, const char* name);

// A message as text. Bytes that are not UTF-8 are replaced rather than
// refused, so nothing the program sends can stop the adapter from writing.
std::string DumpMessage(const Json& message);

// Bytes as the program sent them, each read as one Latin-1 character.
std::string Latin1ToUtf8(const std::string& bytes);
