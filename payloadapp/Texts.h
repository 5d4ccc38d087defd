// String identifiers of the language modules' tables, shared by VizarU.exe and the resource scripts
// (plain defines, which the resource compiler's preprocessor reads too).
#pragma once

#define kTitle 1          // the window's title, also shown in bold at its top
#define kVersionLabel 2   // the word before the version number
#define kCloseButton 3    // the caption of the button that ends the program
#define kModuleCaption 4  // the words before the loaded module's path

// The companion module's table (ZentaX.dll): its own name and a line about it.
#define kZentaXName 101
#define kZentaXAbout 102
