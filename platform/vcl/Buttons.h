#pragma once
// The bitmap button: a push button with a picture beside its caption.
#include <string>

#include "platform/vcl/StdCtrls.h"

// Kinds with a standard caption, picture and modal result; bkCustom has none of them.
enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkYes, bkNo };

class TBitBtn : public TButton {
 public:
  static constexpr char kClassName[] = "TBitBtn";
  const char* ClassName() const override { return kClassName; }

  TBitBtnKind Kind() const { return kind_; }
  // A kind sets the standard caption (while loading, only over an empty caption), the standard
  // picture (the resources BKOK, BKCANCEL, BKYES, BKNO), the modal result, and makes OK and Yes
  // default buttons, Cancel and No cancel buttons.
  void SetKind(TBitBtnKind kind, bool loading = false);
  // Shown with its background (the bottom-left pixel's colour) transparent. With NumGlyphs 2
  // the picture holds two images side by side: the normal one and the one for the disabled state.
  const TPicture& Glyph() const { return glyph_; }
  void SetGlyph(const std::string& resourceName);
  int NumGlyphs() const { return numGlyphs_; }
  bool SetProperty(const std::string& name, const TLayoutValue& value) override;

 private:
  TBitBtnKind kind_ = bkCustom;
  TPicture glyph_;
  int numGlyphs_ = 1;
};
