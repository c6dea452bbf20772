// The host's modal message boxes. The GUI shows them, batch mode prints them
// to stderr and answers with the default, the tests record them and pick the
// answer.
#pragma once

#include <string>

enum class BoxIcon { None, Information, Question, Exclamation, Error };
enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class BoxAnswer { Ok, Cancel, Yes, No };

class AppMessages {
public:
    virtual ~AppMessages() = default;
    virtual BoxAnswer ShowMessage(const std::string& text, const std::string& caption, BoxIcon icon,
                                  BoxButtons buttons = BoxButtons::Ok) = 0;
};

inline constexpr const char* kNotValidProcessorText = "This is not a valid processor-DLL!";
inline constexpr const char* kErrorOnLoadCaption = "Error on load";
