/*
 * Gives panels and images their starting size and reads their layout properties. Each SetProperty
 * handles the names of its own class and leaves the rest to the base class, whose result tells the
 * layout loader whether the property exists.
 */
#include "platform/vcl/ExtCtrls.h"

#include "platform/vcl/Layout.h"

namespace {

TBevelCut BevelOf(const TLayoutValue& value) {
  return value.AsEnum<TBevelCut>({{"bvNone", bvNone}, {"bvLowered", bvLowered}, {"bvRaised", bvRaised}, {"bvSpace", bvSpace}});
}

}  // namespace

TPanel::TPanel() { SetBounds(0, 0, 185, 41); }

// A bevel counts unless it is bvNone, so bvSpace takes room too. A new panel gives 0 + 1 + 0 = 1;
// border 3 with two bevels of width 2 gives 7.
int TPanel::ClientInset() const {
  return borderWidth_ + (bevelOuter_ != bvNone ? bevelWidth_ : 0) + (bevelInner_ != bvNone ? bevelWidth_ : 0);
}

bool TPanel::SetProperty(const std::string& name, const TLayoutValue& value) {
  if (name == "BevelOuter") bevelOuter_ = BevelOf(value);
  else if (name == "BevelInner") bevelInner_ = BevelOf(value);
  else if (name == "BevelWidth") bevelWidth_ = value.AsInteger(1, 1000);
  else if (name == "BorderWidth") borderWidth_ = value.AsInteger(0, 1000);
  else return TWinControl::SetProperty(name, value);
  Changed();
  // Each property handled above can change ClientInset, so the aligned children are placed again.
  AlignControls();
  return true;
}

TImage::TImage() {
  SetBounds(0, 0, 105, 105);
  SetParentColorDefault(true);
}

void TImage::LoadPicture(const std::string& resourceName) {
  picture_.LoadFromResource(resourceName);
  Changed();
}

bool TImage::SetProperty(const std::string& name, const TLayoutValue& value) {
  if (name == "Picture") LoadPicture(value.AsString());
  else if (name == "Center") center_ = value.AsBoolean();
  else if (name == "Stretch") stretch_ = value.AsBoolean();
  else return TControl::SetProperty(name, value);
  Changed();
  return true;
}
