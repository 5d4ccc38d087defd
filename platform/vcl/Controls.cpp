/*
 * Implements the control tree: bounds, alignment, inherited font and colour, focus, tab order and
 * loading of properties by name. Setters return early when nothing changes, otherwise store the
 * value first and then tell the view through Changed, so that the view reads the new state. A
 * change of bounds, alignment or visibility can also make the parent lay out its children again,
 * which in turn calls SetBounds on them. The early returns and the aligning_ flag keep that
 * exchange from running in circles.
 */
#include "platform/vcl/Controls.h"

#include <algorithm>

#include "platform/Errors.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Layout.h"
#include "platform/vcl/View.h"

TControl::TControl() = default;
TControl::~TControl() = default;

// Climbs the parents until one answers with a form. A control outside a form gets null, which
// callers must expect.
TForm* TControl::Form() const { return parent_ ? parent_->Form() : nullptr; }

void TControl::Changed() {
  TForm* form = Form();
  // Before the form has a window there is nothing to repaint, so setters can run freely while a
  // form is being loaded.
  if (!form || !form->HasWindow()) return;
  if (ViewBackend* view = View()) view->ControlChanged(*this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left, top_ = top, width_ = width, height_ = height;
  Changed();
  // The control's own children are laid out in its new size first. The parent then lays out the
  // siblings, but only for an aligned control, as an unaligned one takes no room from them. When
  // the parent itself made this call, its aligning_ flag turns the second step into a no-op.
  if (auto* container = dynamic_cast<TWinControl*>(this)) container->AlignControls();
  if (parent_ && align_ != alNone) parent_->AlignControls();
}

void TControl::SetAlign(TAlign align) {
  if (align == align_) return;
  align_ = align;
  // Needed for alNone as well, since the siblings can then take the room this control gave up. Its
  // own bounds stay as they are.
  if (parent_) parent_->AlignControls();
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  // A hidden control cannot keep the focus; the same holds for a control inside it, which
  // DropFocus finds.
  if (!visible) DropFocus();
  Changed();
  if (parent_ && align_ != alNone) parent_->AlignControls();
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (!enabled) DropFocus();
  Changed();
}

void TControl::DropFocus() {
  TForm* form = Form();
  if (!form || form == this) return;
  // Climbs from the active control, so the focus is dropped when it is on this control or anywhere
  // beneath it, and left alone when it is elsewhere.
  for (const TControl* c = form->ActiveControl(); c; c = c->parent_)
    if (c == this) {
      form->SetActiveControl(nullptr);
      return;
    }
}

void TControl::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  Changed();
}

// Children that take their parent's font or colour follow a change of it.
void TControl::PassOnLook() {
  auto* container = dynamic_cast<TWinControl*>(this);
  if (!container) return;
  // Font and colour are followed separately: a child with its own font can still take the colour.
  // The walk goes deeper only where a child changed, so a child that keeps its own look also
  // shields its children.
  for (TControl* child : container->controls_) {
    bool changed = false;
    if (child->parentFont_ && !(child->font_ == font_)) child->font_ = font_, changed = true;
    if (child->parentColor_ && child->color_ != color_) child->color_ = color_, changed = true;
    if (changed) {
      child->Changed();
      child->PassOnLook();
    }
  }
}

void TControl::SetFont(const TFont& font) {
  // Cleared before the comparison, so that setting the very font the parent has still detaches the
  // control from later changes of the parent's.
  parentFont_ = false;
  if (font == font_) return;
  font_ = font;
  Changed();
  PassOnLook();
}

void TControl::SetColor(TColor color) {
  // As with the font, setting an equal colour still ends the following of the parent.
  parentColor_ = false;
  if (color == color_) return;
  color_ = color;
  Changed();
  PassOnLook();
}

void TControl::InheritFrom(const TControl& parent) {
  if (parentFont_) font_ = parent.font_;
  if (parentColor_) color_ = parent.color_;
}

// The position is looked up in the parent's list and not stored, so it stays right when siblings
// move. It is -1 without a parent or for a control not in that list.
int TControl::TabOrder() const {
  if (!parent_) return -1;
  const auto& list = parent_->tabList_;
  const auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : int(it - list.begin());
}

void TControl::SetTabOrder(int order) {
  if (!parent_) return;
  auto& list = parent_->tabList_;
  const auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  // The control is taken out first, so order counts positions among the others. In A, B, C, moving
  // A to 2 leaves B, C and gives B, C, A. A negative or too large order means the end.
  list.erase(it);
  if (order < 0 || order > int(list.size())) order = int(list.size());
  list.insert(list.begin() + order, this);
}

void TControl::SetTabStop(bool tabStop) {
  if (tabStop == tabStop_) return;
  tabStop_ = tabStop;
  Changed();
}

bool TControl::Showing() const {
  for (const TControl* c = this; c; c = c->parent_)
    if (!c->visible_) return false;
  return true;
}

// Success implies that Form() is not null, which SetFocus relies on. One hidden or disabled
// ancestor is enough to refuse.
bool TControl::CanFocus() const {
  if (!Focusable() || !Form()) return false;
  for (const TControl* c = this; c; c = c->parent_)
    if (!c->visible_ || !c->enabled_) return false;
  return true;
}

bool TControl::Focused() const {
  const TForm* form = Form();
  return form && form->ActiveControl() == this;
}

void TControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  Form()->SetActiveControl(this);
}

char TControl::AccessKey() const {
  // A doubled ampersand stands for a literal one and is skipped as a pair: "Save && &Close" gives
  // C. Stopping one short of the end ignores a trailing ampersand. The result is 0 when there is
  // no key.
  for (size_t i = 0; i + 1 < caption_.size(); ++i) {
    if (caption_[i] != '&') continue;
    if (caption_[i + 1] == '&') {
      ++i;
      continue;
    }
    const char c = caption_[i + 1];
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
  }
  return 0;
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

// Returns false for a name it does not know, so a derived class can try its own names first and
// fall back to this one. A bad value throws instead.
bool TControl::SetProperty(const std::string& name, const TLayoutValue& value) {
  if (name == "Left") SetBounds(value.AsCoordinate(), top_, width_, height_);
  else if (name == "Top") SetBounds(left_, value.AsCoordinate(), width_, height_);
  else if (name == "Width") SetBounds(left_, top_, value.AsSize(), height_);
  else if (name == "Height") SetBounds(left_, top_, width_, value.AsSize());
  else if (name == "Align")
    SetAlign(value.AsEnum<TAlign>({{"alNone", alNone}, {"alTop", alTop}, {"alBottom", alBottom}, {"alLeft", alLeft},
                                   {"alRight", alRight}, {"alClient", alClient}}));
  else if (name == "Anchors")
    anchors_ = value.AsFlags<TAnchorKind>({{"akLeft", akLeft}, {"akTop", akTop}, {"akRight", akRight}, {"akBottom", akBottom}});
  else if (name == "Visible") SetVisible(value.AsBoolean());
  else if (name == "Enabled") SetEnabled(value.AsBoolean());
  else if (name == "Caption" && HasCaption()) SetCaption(value.AsString());
  else if (name.rfind("Font.", 0) == 0) {
    // Edits a copy, so an unknown field or a bad value leaves the control untouched. SetFont then
    // applies it, which also turns parentFont_ off. Size is in points and becomes pixels at 96 per
    // inch, with 36 added to round to nearest: 8 gives (768 + 36) / 72 = 11.
    TFont font = font_;
    const std::string field = name.substr(5);
    if (field == "Name") font.Name = value.AsString();
    else if (field == "Height") font.Height = value.AsInteger(1, 1000);
    else if (field == "Size") font.Height = (value.AsInteger(1, 750) * 96 + 36) / 72;
    else if (field == "Style")
      font.Style = value.AsFlags<TFontStyle>({{"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline},
                                              {"fsStrikeOut", fsStrikeOut}});
    else if (field == "Color") font.Color = value.AsColor();
    else if (field == "Charset") {
      if (value.Kind == TLayoutValue::Integer) font.Charset = value.AsInteger();
      else if (!IdentToCharset(value.AsIdentifier(), font.Charset))
        throw Exception("unknown character set " + value.AsIdentifier());
    } else {
      return false;
    }
    SetFont(font);
  } else if (name == "ParentFont") {
    parentFont_ = value.AsBoolean();
    // Without a parent only the flag is set, and InsertControl copies the font later. Turning the
    // flag off keeps the current font.
    if (parentFont_ && parent_ && !(font_ == parent_->font_)) {
      font_ = parent_->font_;
      Changed();
      PassOnLook();
    }
  } else if (name == "Color") SetColor(value.AsColor());
  else if (name == "ParentColor") {
    parentColor_ = value.AsBoolean();
    if (parentColor_ && parent_ && color_ != parent_->color_) {
      color_ = parent_->color_;
      Changed();
      PassOnLook();
    }
  } else if (name == "TabOrder" && InTabList()) SetTabOrder(value.AsInteger());
  else if (name == "TabStop" && InTabList()) SetTabStop(value.AsBoolean());
  else return false;
  return true;
}

bool TControl::SetEvent(const std::string&, TNotifyEvent) { return false; }

// Takes ownership of the child, which must not be null. The parent's look is copied before any
// alignment, and the returned reference stays valid because the move transfers only the pointer.
TControl& TWinControl::InsertControl(std::unique_ptr<TControl> child) {
  TControl& inserted = *child;
  inserted.parent_ = this;
  inserted.InheritFrom(*this);
  controls_.push_back(&inserted);
  if (inserted.InTabList()) tabList_.push_back(&inserted);
  owned_.push_back(std::move(child));
  if (inserted.align_ != alNone) AlignControls();
  return inserted;
}

// Each aligned child takes a strip from the rectangle that is left, in the order top, bottom,
// left, right, and client children get the rest. In a 200 by 100 area without inset, a top bar 20
// high and a left panel 50 wide leave the client 150 by 80 at (50, 20).
void TWinControl::AlignControls() {
  if (aligning_) return;
  aligning_ = true;
  const int inset = ClientInset();
  int left = inset, top = inset, right = Width() - inset, bottom = Height() - inset;
  // Stops at zero when the strips already placed use more room than there is, so no size turns
  // negative.
  const auto span = [](int from, int to) { return std::max(0, to - from); };
  for (TAlign which : {alTop, alBottom, alLeft, alRight, alClient}) {
    std::vector<TControl*> list;
    for (TControl* c : controls_)
      if (c->align_ == which && c->visible_) list.push_back(c);
    // Those nearest the edge they go to are placed first.
    std::stable_sort(list.begin(), list.end(), [which](const TControl* a, const TControl* b) {
      switch (which) {
        case alTop: return a->top_ < b->top_;
        case alBottom: return a->top_ + a->height_ > b->top_ + b->height_;
        case alLeft: return a->left_ < b->left_;
        case alRight: return a->left_ + a->width_ > b->left_ + b->width_;
        default: return false;
      }
    });
    for (TControl* c : list) {
      switch (which) {
        case alTop:
          c->SetBounds(left, top, span(left, right), c->height_);
          top += c->height_;
          break;
        case alBottom:
          c->SetBounds(left, bottom - c->height_, span(left, right), c->height_);
          bottom -= c->height_;
          break;
        case alLeft:
          c->SetBounds(left, top, c->width_, span(top, bottom));
          left += c->width_;
          break;
        case alRight:
          c->SetBounds(right - c->width_, top, c->width_, span(top, bottom));
          right -= c->width_;
          break;
        default:
          c->SetBounds(left, top, span(left, right), span(top, bottom));
          break;
      }
    }
  }
  aligning_ = false;
}

// Lists the descendants depth first, each control before its own children, without the root
// itself.
std::vector<TControl*> AllControls(const TWinControl& root) {
  std::vector<TControl*> all;
  for (TControl* child : root.Controls()) {
    all.push_back(child);
    if (auto* container = dynamic_cast<TWinControl*>(child)) {
      std::vector<TControl*> inner = AllControls(*container);
      all.insert(all.end(), inner.begin(), inner.end());
    }
  }
  return all;
}
