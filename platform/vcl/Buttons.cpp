/*
 * Gives a push button its standard look and behaviour from a table indexed by kind, and reads the
 * same settings from a form layout. Layout values arrive through SetProperty, which handles the
 * names it knows and passes the rest to TButton.
 */
#include "platform/vcl/Buttons.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/Layout.h"

void TBitBtn::SetKind(TBitBtnKind kind, bool loading) {
  struct Standard {
    const char* caption;
    const char* glyph;
    int modalResult;
  };
  // Rows must stay in the order of TBitBtnKind, since kind is the index.
  static const Standard standard[] = {
      {"", "", mrNone}, {"OK", "BKOK", mrOk}, {"Cancel", "BKCANCEL", mrCancel}, {"&Yes", "BKYES", mrYes}, {"&No", "BKNO", mrNo}};
  kind_ = kind;
  // A custom kind leaves caption, picture, result and default or cancel role as they were.
  if (kind == bkCustom) return;
  const Standard& s = standard[kind];
  SetDefault(kind == bkOK || kind == bkYes);
  SetCancel(kind == bkCancel || kind == bkNo);
  if (!loading || Caption().empty()) SetCaption(s.caption);
  SetModalResult(s.modalResult);
  SetGlyph(s.glyph);
  // The standard picture holds one image, so a NumGlyphs set before Kind is replaced.
  numGlyphs_ = 1;
}

void TBitBtn::SetGlyph(const std::string& resourceName) {
  glyph_.LoadFromResource(resourceName, true);
  Changed();
}

bool TBitBtn::SetProperty(const std::string& name, const TLayoutValue& value) {
  if (name == "Kind")
    SetKind(value.AsEnum<TBitBtnKind>({{"bkCustom", bkCustom}, {"bkOK", bkOK}, {"bkCancel", bkCancel}, {"bkYes", bkYes}, {"bkNo", bkNo}}),
            true);
  else if (name == "Glyph") SetGlyph(value.AsString());
  else if (name == "NumGlyphs") {
    const int count = value.AsInteger();
    if (count < 1 || count > 4) throw Exception("NumGlyphs must be between 1 and 4");
    numGlyphs_ = count;
  } else return TButton::SetProperty(name, value);
  return true;
}
