// White space and letter case of what a user typed or a file holds, handled
// alike by every reader in the host.
#pragma once

#include <cctype>
#include <string>

// The text without the white space (std::isspace) at either end.
inline std::string Trim(const std::string& text)
{
    size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

// The text with its letters in lower case.
inline std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
