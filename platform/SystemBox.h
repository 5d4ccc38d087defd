#pragma once
// A plain message box for a small program that has no forms of its own (the uninstall program): the
// system's own box on Windows, so that such a program links none of the form machinery; on Linux
// the framework's box in a real window. Each build links one implementation.
#include <string>

enum class TBoxKind { Information, Error, Question };

// Shows the text with OK, or with Yes and No for a question, and waits. True for OK or Yes; false
// for No, for the box closed otherwise, and when no box can be shown (then the text goes to
// standard error where there is one).
bool ShowSystemBox(const std::string& title, const std::string& text, TBoxKind kind);
