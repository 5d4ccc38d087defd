#pragma once
// The framework's folder picker.
#include <string>

// Options of SelectDirectory, or-ed together.
// The folder-name box takes typing, so that a folder that does not exist yet can be named.
constexpr int sdAllowCreate = 1;
// The folder returned is created with every missing parent; a failure to create it is not reported.
constexpr int sdPerformCreate = 2;
// With sdAllowCreate: OK with a folder that does not exist asks first, and No keeps the picker open.
constexpr int sdPrompt = 4;

// A modal dialog, "Select Directory", centred on the screen: the folder-name box with the full path
// of the folder shown, the folder list (the folder, its parents and its subfolders; a double click
// or Enter opens one), the drive list, the shown folder's files greyed, OK and Cancel, and Help
// only for a help context other than 0. While the user moves through folders and drives, the
// process's current directory follows. It opens at directory when that folder exists, otherwise
// at the current directory.
//
// True on OK, with directory set to the full path of the folder chosen or typed; a typed name
// that is not a full path is taken in the shown folder. False on Cancel, Esc or the close box,
// with directory unchanged. An empty name confirmed with sdPerformCreate raises EInOutError
// "Unable to create directory". The layout is the resource TSELECTDIRDLG of the program.
bool SelectDirectory(std::string& directory, int options, int helpContext);
