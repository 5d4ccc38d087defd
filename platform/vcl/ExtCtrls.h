#pragma once
// Panels and image controls.
#include <string>

#include "platform/vcl/Controls.h"

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// A container with an outer and an inner bevel.
class TPanel : public TWinControl {
 public:
  static constexpr char kClassName[] = "TPanel";
  TPanel();
  const char* ClassName() const override { return kClassName; }
  bool HasCaption() const override { return true; }
  TBevelCut BevelOuter() const { return bevelOuter_; }
  TBevelCut BevelInner() const { return bevelInner_; }
  int BevelWidth() const { return bevelWidth_; }
  int BorderWidth() const { return borderWidth_; }
  // Aligned children fill the area inside the border and the bevels.
  int ClientInset() const override;
  bool SetProperty(const std::string& name, const TLayoutValue& value) override;

 private:
  TBevelCut bevelOuter_ = bvRaised;
  TBevelCut bevelInner_ = bvNone;
  int bevelWidth_ = 1;
  int borderWidth_ = 0;
};

// A picture, drawn unscaled at the control's top-left corner unless Center or Stretch say
// otherwise.
class TImage : public TControl {
 public:
  static constexpr char kClassName[] = "TImage";
  TImage();
  const char* ClassName() const override { return kClassName; }
  const TPicture& Picture() const { return picture_; }
  void LoadPicture(const std::string& resourceName);
  bool Center() const { return center_; }
  bool Stretch() const { return stretch_; }
  bool SetProperty(const std::string& name, const TLayoutValue& value) override;

 private:
  TPicture picture_;
  bool center_ = false;
  bool stretch_ = false;
};
