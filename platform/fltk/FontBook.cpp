#include "platform/fltk/FontBook.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <deque>
#include <map>
#include <string>
#include <utility>

namespace {

// "MS Sans Serif" at the sizes of classic dialogs (character heights 11, 13 and 16 pixels), as a
// TrueType file of bitmap strikes with a Unicode character map.
constexpr char kDialogFontFile[] = "/usr/share/wine/fonts/ms_sans_serif.ttf";
constexpr char kDialogFamily[] = "MS Sans Serif";
// The strikes of that file are sized by their whole cell, the character height and the internal
// leading above it (13 pixels for a character height of 11).
bool dialogFontInstalled = false;

int PixelSizeOf(const std::string& family, int characterHeight) {
  if (family == kDialogFamily && dialogFontInstalled) return (characterHeight * 6 + 2) / 5;
  return characterHeight;
}

// Bitmap fonts are rejected by the system setting; this family is taken all the same.
constexpr char kAcceptDialogFont[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <selectfont><acceptfont><pattern>
    <patelt name="family"><string>MS Sans Serif</string></patelt>
  </pattern></acceptfont></selectfont>
</fontconfig>
)";

// Families of the layouts that this system has under another name of the same metrics.
std::string FamilyOf(const std::string& name) {
  if (name == "Courier New") return "Liberation Mono";
  if (name == "Arial") return "Liberation Sans";
  if (name == "Times New Roman") return "Liberation Serif";
  return name;
}

// FLTK names an Xft face by a style letter and the family: ' ' regular, 'B' bold, 'I' italic,
// 'P' bold italic. Faces are numbered from FL_FREE_FONT on as they are first asked for.
Fl_Font FaceOf(const std::string& family, bool bold, bool italic) {
  static std::map<std::pair<std::string, int>, Fl_Font> faces;
  static std::deque<std::string> names;  // FLTK keeps the pointer
  const int style = (bold ? 1 : 0) | (italic ? 2 : 0);
  const auto key = std::make_pair(family, style);
  const auto it = faces.find(key);
  if (it != faces.end()) return it->second;
  static const char prefix[] = {' ', 'B', 'I', 'P'};
  names.push_back(prefix[style] + FamilyOf(family));
  const Fl_Font face = Fl_Font(FL_FREE_FONT + int(faces.size()));
  Fl::set_font(face, names.back().c_str());
  faces.emplace(key, face);
  return face;
}

}  // namespace

void FontBook::Install() {
  if (!FcInit()) return;
  FcConfig* config = FcConfigGetCurrent();
  if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kAcceptDialogFont), FcFalse)) return;
  if (access(kDialogFontFile, R_OK) != 0) return;
  dialogFontInstalled = FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(kDialogFontFile));
}

void FontBook::Select(const TFont& font) { Select(font, 0); }

void FontBook::Select(const TFont& font, TFontStyles extra) {
  const TFontStyles style = font.Style | extra;
  fl_font(FaceOf(font.Name, style & fsBold, style & fsItalic), Fl_Fontsize(PixelSizeOf(font.Name, font.Height)));
}
