#include "dap/DapMessages.h"

bool ParseRequest(const std::string& body, DapRequest& request, std::string& error)
{
    request = DapRequest();
    const Json message = Json::parse(body, nullptr, false);
    if (message.is_discarded()) {
        error = "the message is not valid JSON";
        return false;
    }
    if (!message.is_object()) {
        error = "the message is not a JSON object";
        return false;
    }
    if (std::optional<int64_t> seq = IntField(message, "seq"))
        request.seq = *seq;
    // Named even when it is no request, so that an error can answer it.
    if (const std::optional<std::string> command = StringField(message, "command"))
        request.command = *command;
    const std::optional<std::string> type = StringField(message, "type");
    if (!type || *type != "request") {
        error = "only requests are served";
        return false;
    }
    if (!IntField(message, "seq")) {
        error = "the request has no sequence number";
        return false;
    }
    const std::optional<std::string> command = StringField(message, "command");
    if (!command || command->empty()) {
        error = "the request names no command";
        return false;
    }
    request.command = *command;
    if (const Json* arguments = Field(message, "arguments")) {
        if (!arguments->is_object() && !arguments->is_null()) {
            error = "the arguments are not an object";
            return false;
        }
        if (arguments->is_object())
            request.arguments = *arguments;
    }
    return true;
}

const Json* Field(const Json& object, const char* name)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

std::optional<int64_t> IntField(const Json& object, const char* name)
{
    const Json* f = Field(object, name);
    if (!f)
        return std::nullopt;
    // Unsigned numbers count as integers too; those beyond int64 are refused
    // rather than wrapped.
    if (f->is_number_unsigned()) {
        const uint64_t v = f->get<uint64_t>();
        if (v <= uint64_t(INT64_MAX))
            return int64_t(v);
        return std::nullopt;
    }
    if (f->is_number_integer())
        return f->get<int64_t>();
    return std::nullopt;
}

std::optional<std::string> StringField(const Json& object, const char* name)
{
    const Json* f = Field(object, name);
    if (!f || !f->is_string())
        return std::nullopt;
    return f->get<std::string>();
}

bool BoolField(const Json& object, const char* name, bool fallback)
{
    const Json* f = Field(object, name);
    return f && f->is_boolean() ? f->get<bool>() : fallback;
}

const Json* ArrayField(const Json& object, const char* name)
{
    const Json* f = Field(object, name);
    return f && f->is_array() ? f : nullptr;
}

const Json* ObjectField(const Json& object, const char* name)
{
    const Json* f = Field(object, name);
    return f && f->is_object() ? f : nullptr;
}

std::string DumpMessage(const Json& message)
{
    return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Latin1ToUtf8(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}
