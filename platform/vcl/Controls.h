#pragma once
// The base of every control. A control is a plain object holding what a view draws and what the
// keyboard rules read; a setter that changes something tells the view, which repaints when the
// message loop next runs. Positions are in pixels, relative to the parent's top-left corner.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Graphics.h"

class TForm;
class TWinControl;
struct TLayoutValue;

class TObject {
 public:
  virtual ~TObject() = default;
  virtual const char* ClassName() const = 0;
};

// An event handler; Sender is the object that raised the event (null when code calls it).
using TNotifyEvent = std::function<void(TObject* Sender)>;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
// Border of a form; controls use bsNone and bsSingle.
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;

class TControl : public TObject {
 public:
  TControl();
  ~TControl() override;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  TWinControl* Parent() const { return parent_; }
  // The form the control belongs to (the form itself for a form); null for a free control.
  virtual TForm* Form() const;

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBounds(int left, int top, int width, int height);
  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);
  // Kept for the layouts; windows are of fixed size, so nothing moves with them.
  TAnchors Anchors() const { return anchors_; }

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);

  // Captions may hold "&" before the letter of the access key ("&&" for a "&" itself).
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);

  const TFont& Font() const { return font_; }
  // Children that take their parent's font follow.
  void SetFont(const TFont& font);
  bool ParentFont() const { return parentFont_; }
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  bool ParentColor() const { return parentColor_; }

  // Place among the parent's children that take part in the tab order, from 0.
  int TabOrder() const;
  void SetTabOrder(int order);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool tabStop);

  // Visible, and so is every parent up to the form and the form itself.
  bool Showing() const;
  // A kind that takes the keyboard focus, visible and enabled with every parent and its form.
  bool CanFocus() const;
  bool Focused() const;
  // Raises EInvalidOperation when the control cannot take the focus.
  void SetFocus();

  // Kinds that take the keyboard focus (buttons, boxes); containers and pictures do not.
  virtual bool Focusable() const { return false; }
  // Kinds that are placed in their parent's tab order: focusable kinds and containers.
  virtual bool InTabList() const { return Focusable(); }
  virtual bool HasCaption() const { return false; }
  // Buttons, check boxes and radio buttons: the access key of the caption, upper case, or 0.
  char AccessKey() const;

  // Click event of buttons, check boxes and radio buttons.
  TNotifyEvent OnClick;
  // Runs OnClick; buttons first hand their modal result to their form. Failures of the handler
  // reach the caller.
  virtual void Click();

  // What the layout loader calls: false for a property or an event the class does not have;
  // raises Exception for a value of the wrong kind.
  virtual bool SetProperty(const std::string& name, const TLayoutValue& value);
  virtual bool SetEvent(const std::string& name, TNotifyEvent handler);

  // Left to the view: it keeps its own object for the control here (a widget, say).
  void* ViewHandle = nullptr;

 protected:
  // Tells the view that something it draws has changed.
  void Changed();
  // Sets the rule by which a new child takes its parent's colour (per class).
  void SetParentColorDefault(bool parentColor) { parentColor_ = parentColor; }
  void InheritFrom(const TControl& parent);
  // The focus leaves this control or any child of it when it is hidden or disabled.
  void DropFocus();

 private:
  void PassOnLook();
  friend class TWinControl;
  std::string name_;
  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TAlign align_ = alNone;
  TAnchors anchors_ = akLeft | akTop;
  bool visible_ = true;
  bool enabled_ = true;
  std::string caption_;
  TFont font_;
  bool parentFont_ = true;
  TColor color_ = clBtnFace;
  bool parentColor_ = false;
  bool tabStop_ = false;
};

// A control that holds other controls: the form, panels, group boxes.
class TWinControl : public TControl {
 public:
  // Children in the order they were inserted (the layout's order).
  const std::vector<TControl*>& Controls() const { return controls_; }
  // Children that take part in the tab order, in that order.
  const std::vector<TControl*>& TabList() const { return tabList_; }
  // Takes the child over; it joins the end of the tab order and takes the font and colour it
  // inherits.
  TControl& InsertControl(std::unique_ptr<TControl> child);
  // Places the visible aligned children inside the client area, in the order top, bottom,
  // left, right, client.
  void AlignControls();
  // Pixels between the outer edge and the area that aligned children fill (bevels, borders).
  virtual int ClientInset() const { return 0; }
  bool InTabList() const override { return true; }

 private:
  friend class TControl;
  std::vector<std::unique_ptr<TControl>> owned_;
  std::vector<TControl*> controls_;
  std::vector<TControl*> tabList_;
  bool aligning_ = false;
};

// Every control of a container and of its containers, depth first in layout order.
std::vector<TControl*> AllControls(const TWinControl& root);
