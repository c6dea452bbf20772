// White space and letter case of what a user typed or a file holds, handled
// alike by every reader in the host.
#pragma once

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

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

// The words of a C declaration or type name: identifiers and the stars
// between them; anything else only separates them.
inline std::vector<std::string> DeclarationWords(std::string_view text)
{
    std::vector<std::string> words;
    auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '*') {
            words.emplace_back("*");
            ++i;
        } else if (isWord(text[i])) {
            size_t e = i;
            while (e < text.size() && isWord(text[e]))
                ++e;
            words.emplace_back(text.substr(i, e - i));
            i = e;
        } else {
            ++i;
        }
    }
    return words;
}
