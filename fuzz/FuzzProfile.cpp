// The INI reader on arbitrary bytes: parsing, lookups, edits and writing back
// must hold up, and what is written must read back as the same document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/ProfileFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ProfileDocument document = ProfileDocument::Parse(text);
    std::string written = document.Serialize();
    if (ProfileDocument::Parse(written).Serialize() != written)
        std::abort();
    for (const auto& section : document.SectionNames()) {
        for (const auto& key : document.KeyNames(section)) {
            auto value = document.Find(section, key);
            if (!value)
                std::abort();
            ProfileValueText(*value);
            ProfileValueInt(*value);
            ProfileDocument copy = ProfileDocument::Parse(written);
            if (copy.Set(section, key, "v") && copy.Find(section, key).value_or("") != "v")
                std::abort();
            copy.EraseKey(section, key);
            // The indexes after the edits find what a fresh read of the
            // edited text finds.
            if (ProfileDocument::Parse(copy.Serialize()).Find(section, key) != copy.Find(section, key))
                std::abort();
        }
        document.EraseSection(section);
    }
    document.Set("Project", "Name", text.substr(0, 64));
    document.Serialize();
    return 0;
}
