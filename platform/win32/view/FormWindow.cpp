// A form's top-level window and its controls' child windows.
#include "platform/Errors.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Gauges.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/view/ViewWindows.h"

#include <algorithm>
#include <string>

namespace winview {

namespace {

// Gives each form of the framework a top-level window and a child window for each control inside
// it, and keeps both in step with the model. The first Show makes the windows; later the Sync
// methods carry changes of the model over, comparing with what a ControlWindow last sent. In the
// other direction Procedure, ControlProcedure and Key turn the system's messages into Dispatch
// calls on the model. A window finds its ControlWindow through its user data and a control finds
// it through ViewHandle, so both links must be set on creation and cut before the windows go.
constexpr wchar_t kFormClass[] = L"SetupForm";
constexpr wchar_t kPanelClass[] = L"SetupPanel";
constexpr wchar_t kImageClass[] = L"SetupImage";
constexpr wchar_t kGaugeClass[] = L"SetupGauge";

// Labels count as graphic although they get a STATIC window: this decides how siblings are
// stacked, not how they are drawn.
bool IsGraphic(const TControl& control) {
  return dynamic_cast<const TImage*>(&control) || dynamic_cast<const TGauge*>(&control) || dynamic_cast<const TLabel*>(&control);
}

// The children are all siblings in the form's window, so the system does not pass a panel's
// disabled state on to what lies in it. An enabled button in a disabled panel gives false here.
// The form's own state is left out, since SyncForm sets it on the form's window.
bool EnabledInForm(const TControl& control) {
  for (const TControl* c = &control; c && c != c->Form(); c = c->Parent())
    if (!c->Enabled()) return false;
  return true;
}

// Walks the parents as EnabledInForm does, for the same reason: hiding a panel's window would not
// hide its children.
bool VisibleInForm(const TControl& control) {
  for (const TControl* c = &control; c && c != c->Form(); c = c->Parent())
    if (!c->Visible()) return false;
  return true;
}

// The control's top-left corner in the form's client area: every control is a child of the
// form's window, so that each notification reaches the form.
POINT FormPosition(const TControl& control) {
  // A button at 10, 5 in a panel at 100, 40 comes out at 110, 45; the form's own position is not
  // added.
  POINT p{0, 0};
  for (const TControl* c = &control; c && c != c->Form(); c = c->Parent()) {
    p.x += c->Left();
    p.y += c->Top();
  }
  return p;
}

// The first match wins, so TBitBtn is asked for before TButton, which it derives from; the other
// way round it would lose its picture. What matches nothing is treated as a label.
Kind KindOf(const TControl& control) {
  if (dynamic_cast<const TBitBtn*>(&control)) return Kind::BitButton;
  if (dynamic_cast<const TButton*>(&control)) return Kind::PushButton;
  if (dynamic_cast<const TCheckBox*>(&control)) return Kind::CheckBox;
  if (dynamic_cast<const TRadioButton*>(&control)) return Kind::RadioButton;
  if (dynamic_cast<const TGroupBox*>(&control)) return Kind::GroupBox;
  if (dynamic_cast<const TEdit*>(&control)) return Kind::Edit;
  if (dynamic_cast<const TMemo*>(&control)) return Kind::Memo;
  if (dynamic_cast<const TListBox*>(&control)) return Kind::ListBox;
  if (dynamic_cast<const TPanel*>(&control)) return Kind::Panel;
  if (dynamic_cast<const TImage*>(&control)) return Kind::Image;
  if (dynamic_cast<const TGauge*>(&control)) return Kind::Gauge;
  return Kind::Label;
}

// Unlike FormWindow::Of this compares no class name, so it must be given child windows made here.
// It gives null before the link is set and after it is cut.
ControlWindow* ControlOf(HWND hwnd) { return reinterpret_cast<ControlWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

FormWindow* OwnerOf(const ControlWindow& control) {
  TForm* form = control.Control->Form();
  return form ? static_cast<FormWindow*>(form->ViewHandle) : nullptr;
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (FormWindow* window = FormWindow::Of(hwnd)) return window->Procedure(message, wParam, lParam);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A control that is known but has no form window goes on with its original procedure. With the
// link cut there is no original to find, and the default procedure takes over.
LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ControlWindow* control = ControlOf(hwnd);
  FormWindow* window = control ? OwnerOf(*control) : nullptr;
  if (window) return window->ControlProcedure(*control, message, wParam, lParam);
  if (control && control->Original) return CallWindowProcW(control->Original, hwnd, message, wParam, lParam);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void PaintPanel(HDC dc, const TPanel& panel) {
  RECT r{0, 0, panel.Width(), panel.Height()};
  gdi::Fill(dc, 0, 0, panel.Width(), panel.Height(), panel.Color());
  auto bevel = [&](TBevelCut cut) {
    if (cut == bvNone) return;
    const bool lowered = cut == bvLowered;
    for (int i = 0; i < panel.BevelWidth(); ++i) {
      // A space bevel draws nothing and takes one pixel from every side at each step, which leaves
      // less room for what follows.
      if (cut == bvSpace) InflateRect(&r, -1, -1);
      else gdi::Ring(dc, r, lowered ? clBtnShadow : clBtnHighlight, lowered ? clBtnHighlight : clBtnShadow);
    }
  };
  bevel(panel.BevelOuter());
  InflateRect(&r, -panel.BorderWidth(), -panel.BorderWidth());
  bevel(panel.BevelInner());
  // Borders wider than the panel can turn the rectangle inside out; there is then no room for a
  // caption.
  if (panel.Caption().empty() || r.right <= r.left || r.bottom <= r.top) return;
  SelectObject(dc, gdi::Font(panel.Font()));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, gdi::Rgb(EnabledInForm(panel) ? panel.Font().Color : clGrayText));
  std::wstring text = gdi::WideText(panel.Caption(), panel.Font().Charset);
  DrawTextW(dc, text.c_str(), int(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void PaintImage(HDC dc, const TImage& image) {
  gdi::Fill(dc, 0, 0, image.Width(), image.Height(), image.Color());
  const TGraphic* graphic = image.Picture().Graphic();
  if (!graphic) return;
  int x = 0, y = 0;
  if (image.Center()) {
    // A picture larger than the control gets a negative offset and is cut on both sides: 48 pixels
    // in a width of 32 start at -8.
    x = (image.Width() - graphic->Width()) / 2;
    y = (image.Height() - graphic->Height()) / 2;
  }
  gdi::DrawGraphic(dc, *graphic, x, y, 0, graphic->Width(), image.Color());
}

void PaintGauge(HDC dc, const TGauge& gauge) {
  RECT r{0, 0, gauge.Width(), gauge.Height()};
  gdi::Fill(dc, 0, 0, gauge.Width(), gauge.Height(), gauge.BackColor());
  if (gauge.BorderStyle() == bsSingle) gdi::Ring(dc, r, clWindowFrame, clWindowFrame);
  const int iw = r.right - r.left, ih = r.bottom - r.top;
  if (iw <= 0 || ih <= 0) return;
  // The bar's length is a whole number of pixels, rounded down: 33 percent of 150 is 49.
  const int percent = gauge.PercentDone();
  RECT bar = r;
  switch (gauge.Kind()) {
    // An empty bar: nothing is filled, and the whole text is drawn by the second pass in the bar's
    // colour.
    case gkText: bar.right = bar.left; break;
    // Measured from the bottom, so that the bar grows upwards: at 25 percent of 200 pixels its top
    // lies 50 above the lower edge.
    case gkVerticalBar: bar.top = r.bottom - ih * percent / 100; break;
    default: bar.right = r.left + iw * percent / 100; break;
  }
  gdi::Fill(dc, bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top, gauge.ForeColor());
  if (!gauge.ShowText()) return;
  // Made with the narrow formatter, which the program has anyway: the wide one costs 12 KB.
  const std::string digits = Format("%d%%", percent);
  // Digits and the percent sign are ASCII, so widening them one by one gives the right text
  // without a code page.
  const std::wstring wide(digits.begin(), digits.end());
  const wchar_t* text = wide.c_str();
  SelectObject(dc, gdi::Font(gauge.Font()));
  SetBkMode(dc, TRANSPARENT);
  // The percentage in the font's colour over the bar and in the bar's colour over the rest.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, bar.left, bar.top, bar.right, bar.bottom);
  SetTextColor(dc, gdi::Rgb(gauge.Font().Color));
  DrawTextW(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The clip must be put back before the bar is excluded: both clip calls only cut the region
  // down, and together they would leave nothing.
  RestoreDC(dc, saved);
  ExcludeClipRect(dc, bar.left, bar.top, bar.right, bar.bottom);
  SetTextColor(dc, gdi::Rgb(gauge.ForeColor()));
  DrawTextW(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// Our own classes paint into a memory bitmap first, so that a gauge moving many times a second
// does not flicker.
LRESULT CALLBACK PaintedProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ControlWindow* control = ControlOf(hwnd);
  switch (message) {
    // Reports the background as erased, because WM_PAINT covers the whole client area from the
    // bitmap.
    case WM_ERASEBKGND: return 1;
    case WM_NCHITTEST:
      // Pictures and gauges let clicks through to what lies beneath, as graphic controls do.
      if (control && control->Type != Kind::Panel) return HTTRANSPARENT;
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint run even without a control: they mark the area as drawn, and
      // otherwise the system would send WM_PAINT again and again.
      HDC dc = BeginPaint(hwnd, &ps);
      if (control) {
        RECT client;
        GetClientRect(hwnd, &client);
        HDC memory = CreateCompatibleDC(dc);
        // Made to match the window's context, not the memory one: a new memory context holds a
        // monochrome bitmap, and a bitmap matching that would lose its colours. The size is kept
        // at one pixel or more.
        HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max<int>(1, client.right), std::max<int>(1, client.bottom));
        HGDIOBJ old = SelectObject(memory, bitmap);
        GuardAction([&] {
          if (auto* panel = dynamic_cast<TPanel*>(control->Control)) PaintPanel(memory, *panel);
          else if (auto* image = dynamic_cast<TImage*>(control->Control)) PaintImage(memory, *image);
          else if (auto* gauge = dynamic_cast<TGauge*>(control->Control)) PaintGauge(memory, *gauge);
        });
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        // A bitmap cannot be deleted while it is selected, so the old one goes back first.
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    default: break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

bool RegisterClassOnce(const WNDCLASSEXW& windowClass) {
  // A view opened again in the same process finds its classes there already.
  return RegisterClassExW(&windowClass) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Stops at the first class that fails. Buttons, edit boxes, lists and labels use the system's own
// classes and need nothing here.
bool RegisterWindowClasses(HINSTANCE instance) {
  WNDCLASSEXW form{};
  form.cbSize = sizeof form;
  form.style = CS_DBLCLKS;
  form.lpfnWndProc = FormProc;
  form.hInstance = instance;
  form.hIcon = ProgramLook().Icon;
  form.hIconSm = ProgramLook().SmallIcon;
  form.hCursor = ProgramLook().Arrow;
  // The class gets no background brush, because Procedure erases with the form's own colour.
  form.lpszClassName = kFormClass;
  if (!RegisterClassOnce(form)) return false;
  for (const wchar_t* name : {kPanelClass, kImageClass, kGaugeClass}) {
    WNDCLASSEXW painted{};
    painted.cbSize = sizeof painted;
    painted.lpfnWndProc = PaintedProc;
    painted.hInstance = instance;
    painted.hCursor = ProgramLook().Arrow;
    painted.lpszClassName = name;
    if (!RegisterClassOnce(painted)) return false;
  }
  return true;
}

FormWindow* FormWindow::Of(HWND hwnd) {
  if (!hwnd) return nullptr;
  wchar_t name[32] = L"";
  if (!GetClassNameW(hwnd, name, 32) || wcscmp(name, kFormClass) != 0) return nullptr;
  return reinterpret_cast<FormWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Create, SyncForm and ScreenRect all take the styles from here and from ExStyle, so the frame
// they reckon with is the frame the window has.
DWORD FormWindow::Style() const {
  DWORD style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_CAPTION;
  switch (form_.BorderStyle()) {
    // Replaces the starting style as a whole, so that no caption is left.
    case bsNone: style = WS_POPUP | WS_CLIPCHILDREN; break;
    case bsDialog:
    case bsToolWindow:
    case bsSizeToolWin: style |= WS_POPUP; break;
    default: break;
  }
  if (form_.BorderStyle() != bsNone && (form_.BorderIcons() & biSystemMenu)) {
    style |= WS_SYSMENU;
    // Dialogs and tool windows get the close box alone, whatever else their border icons ask for.
    if (form_.BorderStyle() != bsDialog && form_.BorderStyle() != bsToolWindow && form_.BorderStyle() != bsSizeToolWin) {
      if (form_.BorderIcons() & biMinimize) style |= WS_MINIMIZEBOX;
      if (form_.BorderIcons() & biMaximize) style |= WS_MAXIMIZEBOX;
    }
  }
  return style;
}

DWORD FormWindow::ExStyle() const {
  switch (form_.BorderStyle()) {
    case bsDialog: return WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
    case bsToolWindow:
    case bsSizeToolWin: return WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE;
    default: return WS_EX_WINDOWEDGE;
  }
}

FormWindow::FormWindow(TForm& form, HWND owner) : form_(form), owner_(owner) {}

// The system's windows are made when the form is first shown: a program builds all its forms at
// start, and most of them (the dialogs, with the long texts of their memos) may never be seen.
void FormWindow::Create() {
  // Made where it is first shown: a move of the window before it is shown costs as much again.
  const RECT r = ScreenRect();
  // The title stays empty here; Show calls SyncForm after this, which sets it.
  handle_ = CreateWindowExW(ExStyle(), kFormClass, L"", Style(), r.left, r.top, r.right - r.left, r.bottom - r.top,
                            owner_, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!handle_) throw Exception("Error creating window");
  // Needed before the controls are made, so that what they send to their parent reaches Procedure.
  SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  CreateControls();
  // Access keys are underlined and the focus shown from the start, not only after a key press.
  SendMessageW(handle_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEACCEL | UISF_HIDEFOCUS), 0);
}

// Both links are cut for each control before DestroyWindow, which takes the child windows with it
// and sends them messages on the way. The controls outlive the view, so their ViewHandle must not
// go on pointing at it. The icon goes last, when no window uses it.
FormWindow::~FormWindow() {
  if (!handle_) return;
  for (auto& control : controls_) {
    SetWindowLongPtrW(control->Handle, GWLP_USERDATA, 0);
    control->Control->ViewHandle = nullptr;
  }
  SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
  DestroyWindow(handle_);
  if (icon_) DestroyIcon(icon_);
}

// Within each parent the pictures, gauges and labels lie beneath the windowed controls, and the
// children of a container above it. The system puts each new child window beneath its siblings, so
// the windows are made from the top of that order down.
void FormWindow::CreateControls() {
  // Holds the controls from the lowest to the topmost. A form with a panel P, a button B in it and
  // a label L gives L, P, B, and the windows are made as B, P, L.
  std::vector<TControl*> order;
  // A std::function, because the lambda has to call itself for nested containers.
  std::function<void(const TWinControl&)> add = [&](const TWinControl& parent) {
    for (const bool graphicPass : {true, false})
      for (TControl* child : parent.Controls()) {
        if (IsGraphic(*child) != graphicPass) continue;
        order.push_back(child);
        if (auto* container = dynamic_cast<const TWinControl*>(child)) add(*container);
      }
  };
  add(form_);
  for (auto it = order.rbegin(); it != order.rend(); ++it) CreateControl(**it);
  // Texts, items and fonts are filled in once all windows exist; the true says that they are new
  // and need no extra repaint.
  for (auto& control : controls_) SyncOne(*control, true);
  UpdateFrames();
}

void FormWindow::CreateControl(TControl& control) {
  auto window = std::make_unique<ControlWindow>();
  window->Control = &control;
  window->Type = KindOf(control);
  const wchar_t* className = L"BUTTON";
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS, exStyle = 0;
  switch (window->Type) {
    case Kind::PushButton: style |= BS_PUSHBUTTON; break;
    case Kind::BitButton: style |= BS_OWNERDRAW; break;
    // Not the automatic style: a click does not change the mark by itself. The framework decides,
    // and SyncOne sets the mark from Checked. Radio buttons work alike.
    case Kind::CheckBox: style |= BS_CHECKBOX; break;
    case Kind::RadioButton: style |= BS_RADIOBUTTON; break;
    case Kind::GroupBox: style |= BS_GROUPBOX; break;
    case Kind::Edit:
      className = L"EDIT";
      style |= ES_AUTOHSCROLL | ES_LEFT;
      exStyle = WS_EX_CLIENTEDGE;
      break;
    case Kind::Memo: {
      const auto& memo = static_cast<const TMemo&>(control);
      className = L"EDIT";
      // The framework owns the text: the memo is only read and scrolled here.
      style |= ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
      if (memo.ScrollBars() == ssVertical || memo.ScrollBars() == ssBoth) style |= WS_VSCROLL;
      if (memo.ScrollBars() == ssHorizontal || memo.ScrollBars() == ssBoth) style |= WS_HSCROLL;
      // A multiline edit box wraps its lines unless it may scroll sideways.
      if (!memo.WordWrap()) style |= ES_AUTOHSCROLL;
      if (memo.Alignment() == taCenter) style |= ES_CENTER;
      else if (memo.Alignment() == taRightJustify) style |= ES_RIGHT;
      exStyle = WS_EX_CLIENTEDGE;
      break;
    }
    case Kind::ListBox:
      className = L"LISTBOX";
      // The list is drawn by PaintListItem but keeps its strings, so LB_ADDSTRING can be given
      // text. Without LBS_NOINTEGRALHEIGHT the system would trim the height to whole items, and
      // SyncOne would find a different size each time.
      style |= LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL;
      exStyle = WS_EX_CLIENTEDGE;
      break;
    case Kind::Label:
      className = L"STATIC";
      style |= SS_LEFTNOWORDWRAP;
      break;
    case Kind::Panel: className = kPanelClass; break;
    case Kind::Image: className = kImageClass; break;
    case Kind::Gauge: className = kGaugeClass; break;
  }
  // A control shown from the start is made visible: showing it afterwards costs a move of its own.
  if (VisibleInForm(control)) style |= WS_VISIBLE;
  const POINT p = FormPosition(control);
  window->Handle = CreateWindowExW(exStyle, className, L"", style, p.x, p.y, control.Width(), control.Height(), handle_, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
  if (!window->Handle) throw Exception("Error creating window");
  // Set before the procedure is replaced, since ControlProc looks the control up through it.
  SetWindowLongPtrW(window->Handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window.get()));
  // Panels, pictures and gauges have PaintedProc from their class and are not redirected. Their
  // Original stays unset, so code for these kinds must not call it.
  if (window->Type != Kind::Panel && window->Type != Kind::Image && window->Type != Kind::Gauge)
    window->Original = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window->Handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlProc)));
  if (window->Type == Kind::ListBox)
    SendMessageW(window->Handle, LB_SETITEMHEIGHT, 0, std::max(1, static_cast<const TListBox&>(control).ItemHeight()));
  // The plain pointer stays good after the move below, which hands over the ownership and leaves
  // the object where it is.
  control.ViewHandle = window.get();
  controls_.push_back(std::move(window));
}

// Does nothing before the first Show, which calls it once the window exists. Every property is
// compared first, so that an unchanged one costs no message.
void FormWindow::SyncForm() {
  if (!handle_) return;
  const std::wstring caption = gdi::WideText(form_.Caption(), form_.Font().Charset);
  if (caption != caption_) {
    caption_ = caption;
    SetWindowTextW(handle_, caption_.c_str());
  }
  RECT client{0, 0, 0, 0};
  GetClientRect(handle_, &client);
  // The form's size is that of its client area, so that is compared; the outer size for
  // SetWindowPos is worked out from it.
  if (client.right != form_.ClientWidth() || client.bottom != form_.ClientHeight()) {
    RECT r{0, 0, form_.ClientWidth(), form_.ClientHeight()};
    AdjustWindowRectEx(&r, Style(), FALSE, ExStyle());
    SetWindowPos(handle_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (bool(IsWindowEnabled(handle_)) != form_.Enabled()) EnableWindow(handle_, form_.Enabled());
  const TGraphic* graphic = form_.Icon().Graphic();
  // Compared by address: the same graphic is not turned into an icon again. If the conversion
  // fails, the window keeps the icon it has.
  if (graphic && graphic != iconGraphic_) {
    iconGraphic_ = graphic;
    if (HICON icon = gdi::IconOf(*graphic)) {
      // The small one first: a large icon given to a window without a small one makes the
      // system scale a copy for the caption, which the small one would then replace.
      SendMessageW(handle_, WM_SETICON, ICON_SMALL, LPARAM(icon));
      SendMessageW(handle_, WM_SETICON, ICON_BIG, LPARAM(icon));
      // The old icon may go only now, when the window has been given the new one in both sizes.
      if (icon_) DestroyIcon(icon_);
      icon_ = icon;
    }
  }
}

// A container's position, enabled and visible state count for everything inside it, and the system
// does not hand them down between siblings. So all inner controls that have a window are brought
// up to date too.
void FormWindow::SyncControl(TControl& control) {
  if (!handle_) return;
  auto* window = static_cast<ControlWindow*>(control.ViewHandle);
  if (!window) return;
  SyncOne(*window);
  if (auto* container = dynamic_cast<TWinControl*>(&control))
    for (TControl* inner : AllControls(*container))
      if (auto* innerWindow = static_cast<ControlWindow*>(inner->ViewHandle)) SyncOne(*innerWindow);
  if (dynamic_cast<TButton*>(&control)) UpdateFrames();
}

// Brings one child window in line with its control. The ControlWindow remembers the font, text and
// items last sent, and an equal value is not sent again. For a window just made, fresh leaves out
// the repaint, as it will be painted anyway.
void FormWindow::SyncOne(ControlWindow& window, bool fresh) {
  TControl& control = *window.Control;
  HWND hwnd = window.Handle;
  const POINT p = FormPosition(control);
  RECT bounds;
  GetWindowRect(hwnd, &bounds);
  // GetWindowRect answers in screen coordinates, while FormPosition counts from the form's client
  // area; two points are the rectangle's two corners.
  MapWindowPoints(nullptr, handle_, reinterpret_cast<POINT*>(&bounds), 2);
  if (bounds.left != p.x || bounds.top != p.y || bounds.right - bounds.left != control.Width() ||
      bounds.bottom - bounds.top != control.Height())
    SetWindowPos(hwnd, nullptr, p.x, p.y, control.Width(), control.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  if (HFONT font = gdi::Font(control.Font()); font != window.Font) {
    window.Font = font;
    SendMessageW(hwnd, WM_SETFONT, WPARAM(font), FALSE);
  }

  std::wstring text;
  switch (window.Type) {
    case Kind::Edit: {
      auto& edit = static_cast<TEdit&>(control);
      text = gdi::WideText(edit.Text(), edit.Font().Charset);
      if (text != window.Text) {
        window.Text = text;
        // Calling the original procedure directly passes ControlProcedure by, so the view's own
        // changes are not mistaken for the user's input.
        CallWindowProcW(window.Original, hwnd, WM_SETTEXT, 0, LPARAM(text.c_str()));
      }
      CallWindowProcW(window.Original, hwnd, EM_SETREADONLY, edit.ReadOnly(), 0);
      // The caret stands at the end of the selection, as the framework keeps it.
      CallWindowProcW(window.Original, hwnd, EM_SETSEL, WPARAM(edit.SelStart()), LPARAM(edit.SelStart() + edit.SelLength()));
      break;
    }
    case Kind::Memo: {
      auto& memo = static_cast<TMemo&>(control);
      // An edit control breaks lines at a carriage return with a line feed. Lines "a" and "b"
      // become "a\r\nb", with nothing after the last one.
      for (int i = 0; i < memo.Lines().Count(); ++i) {
        if (i) text += L"\r\n";
        text += gdi::WideText(memo.Lines()[i], memo.Font().Charset);
      }
      if (text != window.Text) {
        window.Text = text;
        CallWindowProcW(window.Original, hwnd, WM_SETTEXT, 0, LPARAM(text.c_str()));
      }
      break;
    }
    case Kind::ListBox: {
      auto& list = static_cast<TListBox&>(control);
      std::vector<std::wstring> items;
      items.reserve(list.Items().size());
      for (const std::string& item : list.Items()) items.push_back(gdi::WideText(item, list.Font().Charset));
      // One different item is enough to refill the whole list; drawing is switched off meanwhile,
      // so that the steps do not show.
      if (items != window.Items) {
        window.Items = items;
        SendMessageW(hwnd, WM_SETREDRAW, FALSE, 0);
        CallWindowProcW(window.Original, hwnd, LB_RESETCONTENT, 0, 0);
        for (const std::wstring& item : window.Items) CallWindowProcW(window.Original, hwnd, LB_ADDSTRING, 0, LPARAM(item.c_str()));
        SendMessageW(hwnd, WM_SETREDRAW, TRUE, 0);
      }
      // Has to follow the refill, which drops the selection. The list box reports no selection as
      // -1, and setting -1 clears it.
      if (int(CallWindowProcW(window.Original, hwnd, LB_GETCURSEL, 0, 0)) != list.ItemIndex())
        CallWindowProcW(window.Original, hwnd, LB_SETCURSEL, WPARAM(list.ItemIndex()), 0);
      if (!fresh) InvalidateRect(hwnd, nullptr, TRUE);
      break;
    }
    case Kind::CheckBox:
    case Kind::RadioButton:
      // Sent on every call, since the mark is not remembered in the ControlWindow as the text is.
      CallWindowProcW(window.Original, hwnd, BM_SETCHECK, static_cast<TButtonControl&>(control).Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
      [[fallthrough]];
    case Kind::PushButton:
    case Kind::BitButton:
    case Kind::GroupBox:
    case Kind::Label:
      text = gdi::WideText(control.Caption(), control.Font().Charset);
      if (text != window.Text) {
        window.Text = text;
        CallWindowProcW(window.Original, hwnd, WM_SETTEXT, 0, LPARAM(text.c_str()));
      }
      // Repainted even with the same text, because a colour may have changed and is asked for when
      // drawing.
      if (!fresh) InvalidateRect(hwnd, nullptr, TRUE);
      break;
    case Kind::Panel:
    case Kind::Image:
    case Kind::Gauge:
      // No erasing: PaintedProc covers the whole area itself.
      if (!fresh) InvalidateRect(hwnd, nullptr, FALSE);
      break;
  }

  const bool enabled = EnabledInForm(control);
  if (bool(IsWindowEnabled(hwnd)) != enabled) EnableWindow(hwnd, enabled);
  const bool visible = VisibleInForm(control);
  // The window's own style bit is read, not IsWindowVisible, which also looks at the parent: in a
  // form still hidden every child would seem hidden. SW_SHOWNA shows the control without
  // activating it.
  if (bool(GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE) != visible) ShowWindow(hwnd, visible ? SW_SHOWNA : SW_HIDE);
}

bool FormWindow::Framed(const TButton& button) const { return FramedButton(form_) == &button; }

// The default frame follows the focus among the buttons, and rests on the default button otherwise.
void FormWindow::UpdateFrames() {
  for (auto& window : controls_) {
    if (window->Type != Kind::PushButton && window->Type != Kind::BitButton) continue;
    const bool framed = Framed(static_cast<const TButton&>(*window->Control));
    // An unchanged frame is left alone, so moving the focus repaints at most the buttons that gain
    // or lose it.
    if (framed == window->Framed) continue;
    window->Framed = framed;
    // A push button is drawn by the system and gets the frame through its style. The same message
    // would take the owner-drawn style from a bit button, so that one is repainted and
    // PaintBitButton reads Framed.
    if (window->Type == Kind::PushButton)
      CallWindowProcW(window->Original, window->Handle, BM_SETSTYLE, framed ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    else
      InvalidateRect(window->Handle, nullptr, FALSE);
  }
}

// A hidden or disabled window cannot usefully hold the focus, so the form's window takes it
// instead. IsWindowVisible counts the form too: while it is hidden, the answer is the form.
HWND FormWindow::FocusTarget() const {
  if (TControl* active = form_.ActiveControl())
    if (auto* window = static_cast<ControlWindow*>(active->ViewHandle); window && IsWindowVisible(window->Handle) && IsWindowEnabled(window->Handle))
      return window->Handle;
  return handle_;
}

void FormWindow::FocusChanged() {
  if (!handle_) return;
  UpdateFrames();
  // Only the active window moves the keyboard focus; another form takes it when it is activated.
  if (GetActiveWindow() == handle_ && IsWindowVisible(handle_)) {
    HWND target = FocusTarget();
    // Setting the focus where it is already would be needless, and SetFocus sends messages that
    // come back into this class.
    if (GetFocus() != target) SetFocus(target);
  }
  // These two kinds draw their own focus rectangle, so both the one losing the focus and the one
  // getting it must be painted again.
  for (auto& window : controls_)
    if (window->Type == Kind::BitButton || window->Type == Kind::ListBox) InvalidateRect(window->Handle, nullptr, FALSE);
}

// The whole window where the form puts it on the screen.
RECT FormWindow::ScreenRect() const {
  RECT r{form_.Left(), form_.Top(), form_.Left() + form_.ClientWidth(), form_.Top() + form_.ClientHeight()};
  // Grows the rectangle outwards, so the client area stays at Left and Top. Take a centred form
  // with a client height of 300 at 200, and a frame of 30 above and 8 below: the window spans 170
  // to 508, the shift is (300 - 338) / 2 + 200 - 170 = 11, and it ends up from 181 to 519, with
  // its middle at 350 like the client area's.
  AdjustWindowRectEx(&r, Style(), FALSE, ExStyle());
  // The framework centres the form's own area; on the screen the whole window, frame and caption
  // included, is what a centred form centres.
  if (form_.Position() == poScreenCenter)
    OffsetRect(&r, (form_.ClientWidth() - (r.right - r.left)) / 2 + form_.Left() - r.left,
               (form_.ClientHeight() - (r.bottom - r.top)) / 2 + form_.Top() - r.top);
  return r;
}

// Works for the first showing and for later ones: a window that exists already is not made again,
// and one that is visible is not moved.
void FormWindow::Show() {
  // Windows made now are made from the model; windows made earlier catch up with it.
  const bool made = !handle_;
  if (made) {
    Create();
  } else {
    for (auto& control : controls_) SyncOne(*control);
  }
  // After the controls in both cases, so the caption, size, enabled state and icon are right
  // before the window appears.
  SyncForm();
  UpdateFrames();
  if (!IsWindowVisible(handle_)) {
    const RECT r = ScreenRect();
    // A window just made lies on top of the others already, and where it was made unless its
    // form has moved since.
    RECT now{0, 0, 0, 0};
    GetWindowRect(handle_, &now);
    if (!made || !EqualRect(&now, &r))
      SetWindowPos(handle_, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
  }
  ShowWindow(handle_, SW_SHOW);
  SetForegroundWindow(handle_);
  SetActiveWindow(handle_);
  // Paints at once, without waiting until the message queue is empty.
  UpdateWindow(handle_);
}

// The windows are kept, so the next Show only has to bring them up to date.
void FormWindow::Hide() {
  if (handle_) ShowWindow(handle_, SW_HIDE);
}

// True means that the message is dealt with, false that its window should still get it. The
// framework is asked first; what it leaves is sorted by the kind of control that has the focus.
bool FormWindow::Key(MSG& msg) {
  ControlWindow* focused = nullptr;
  // The active control is the model's, not the system's; its window can be missing, and focused
  // then stays null.
  if (TControl* active = form_.ActiveControl()) focused = static_cast<ControlWindow*>(active->ViewHandle);
  const bool memo = focused && focused->Type == Kind::Memo;
  TKeyPress press;
  if (KeyPressOf(msg, press)) {
    bool taken = false;
    GuardAction([&] { taken = DispatchKey(form_, press); });
    if (taken) return true;
  }
  switch (msg.message) {
    case WM_KEYDOWN:
      // A memo scrolls itself; an edit box gets the character the key makes, which the framework
      // puts in; every other control ignores what the framework left.
      if (memo) return false;
      // TranslateMessage posts a WM_CHAR, which comes through here again and goes on to
      // ControlProcedure. With Ctrl held nothing is translated, so shortcuts leave no control
      // characters.
      if (focused && focused->Type == Kind::Edit && !(GetKeyState(VK_CONTROL) < 0)) TranslateMessage(&msg);
      return true;
    // A memo saw the key go down, so it gets the release as well.
    case WM_KEYUP: return !memo;
    case WM_CHAR: return false;  // made by TranslateMessage for an edit box, which hands it on
    default: return true;        // system keys: no menu, no mnemonics of the system
  }
}

LRESULT FormWindow::Procedure(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // The form decides what closing means. Returning without the default procedure keeps the
      // system from destroying the window.
      GuardAction([&] { DispatchClose(form_); });
      return 0;
    case WM_SYSCOMMAND:
      // Alt and F10 would otherwise open the window menu and take the keyboard away from the form.
      if ((wParam & 0xFFF0) == SC_KEYMENU) return 0;
      break;
    // The high word is set for a minimised window; the focus is then left to the default
    // procedure.
    case WM_ACTIVATE:
      // The system would give the focus to the window itself; the framework's control takes it.
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
        SetFocus(FocusTarget());
        return 0;
      }
      break;
    case WM_SETFOCUS:
      // Passes the focus on to the active control. If the form itself is the target it stays, or
      // the message would go round in circles.
      if (HWND target = FocusTarget(); target != handle_) SetFocus(target);
      return 0;
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(handle_, &r);
      FillRect(HDC(wParam), &r, gdi::Brush(form_.Color()));
      return 1;
    }
    case WM_SYSCOLORCHANGE:
      // Every colour of the system is asked for when drawn: drawing all again shows the new scheme.
      RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
      return 0;
    case WM_COMMAND: {
      HWND child = HWND(lParam);
      ControlWindow* control = child ? ControlOf(child) : nullptr;
      // Commands without a window, or from a control that belongs to another form, are left to the
      // default procedure.
      if (!control || control->Control->Form() != &form_) break;
      const WORD code = HIWORD(wParam);
      TControl& target = *control->Control;
      if (control->Type == Kind::ListBox) {
        if (code == LBN_SELCHANGE || code == LBN_DBLCLK) {
          // Read from the list box itself, because the user has changed the selection there and
          // the model does not know it yet.
          const int index = int(CallWindowProcW(control->Original, child, LB_GETCURSEL, 0, 0));
          GuardAction([&] { DispatchItemClick(target, index, code == LBN_DBLCLK); });
        }
        return 0;
      }
      // BN_CLICKED is 0, and a static control uses the same number for its own click, so the kind
      // of control is checked as well as the code.
      if (code == BN_CLICKED && control->Type != Kind::GroupBox && control->Type != Kind::Label) {
        // The click may open a modal form and run its loop in here.
        GuardAction([&] { DispatchClick(target); });
        return 0;
      }
      break;
    }
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      ControlWindow* control = ControlOf(item.hwndItem);
      if (!control) break;
      if (control->Type == Kind::BitButton) PaintBitButton(item);
      else if (control->Type == Kind::ListBox) PaintListItem(item);
      return TRUE;
    }
    // A read-only or disabled edit box asks with WM_CTLCOLORSTATIC, as a label does, so the
    // message says little; ControlColor goes by the control.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      return ControlColor(HDC(wParam), HWND(lParam));
    default: break;
  }
  return DefWindowProcW(handle_, message, wParam, lParam);
}

LRESULT FormWindow::ControlColor(HDC dc, HWND child) {
  ControlWindow* window = ControlOf(child);
  if (!window) return LRESULT(gdi::Brush(form_.Color()));
  const TControl& control = *window->Control;
  const bool enabled = EnabledInForm(control);
  TColor back = control.Color();
  // A disabled edit box takes the colour of the dialog's face; the other kinds keep their own
  // colour and only their text turns grey.
  if (window->Type == Kind::Edit && !enabled) back = clBtnFace;
  SetTextColor(dc, gdi::Rgb(enabled ? control.Font().Color : clGrayText));
  SetBkColor(dc, gdi::Rgb(back));
  SetBkMode(dc, OPAQUE);
  // The system fills with this brush after the return and does not free it, so it must not be
  // deleted here. It has the same colour as the text background, or the letters would stand in
  // boxes.
  return LRESULT(gdi::Brush(back));
}

// Stands before the system's own procedure of a control. It keeps back input that would let the
// control change its text or act on keys by itself, and passes the rest to Original.
LRESULT FormWindow::ControlProcedure(ControlWindow& window, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = window.Handle;
  TControl& control = *window.Control;
  const bool edit = window.Type == Kind::Edit;
  switch (message) {
    // When the framework moved the focus, the control is already the active one and nothing is
    // reported; this stops the two sides from calling each other in turn.
    case WM_SETFOCUS:
      // A click gave the control the focus: the framework hears of it.
      if (form_.ActiveControl() != &control && control.CanFocus()) GuardAction([&] { form_.SetActiveControl(&control); });
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      // The key has been through FormWindow::Key; the control must not act on it a second time. A
      // memo scrolls with its keys and gets them.
      if (window.Type != Kind::Memo) return 0;
      break;
    case WM_CHAR:
      if (edit) {
        const wchar_t character = wchar_t(wParam);
        // Control characters are not text: Backspace, for one, arrives here as 0x08 and goes no
        // further.
        if (character >= 0x20 && character != 0x7F) {
          char utf8[8];
          // One UTF-16 unit makes at most three bytes of UTF-8, so the buffer is large enough;
          // U+00E9 gives the two bytes C3 A9.
          const int length = WideCharToMultiByte(CP_UTF8, 0, &character, 1, utf8, sizeof utf8, nullptr, nullptr);
          if (length > 0) GuardAction([&] { DispatchText(form_, std::string(utf8, size_t(length))); });
        }
        // The edit box itself inserts nothing: the new text comes back from the model through
        // SyncOne.
        return 0;
      }
      if (window.Type != Kind::Memo) return 0;
      break;
    case WM_ERASEBKGND:
      if (window.Type == Kind::GroupBox) {
        // The frame draws only its line and caption; the inside takes the group's colour.
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(HDC(wParam), &r, gdi::Brush(control.Color()));
        return 1;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (edit) {
        // The framework keeps the text and the caret: a click only gives the box the focus.
        GuardAction([&] { DispatchClick(control); });
        return 0;
      }
      if (window.Type == Kind::Label) return 0;
      break;
    case WM_MOUSEMOVE:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_CONTEXTMENU:
    case WM_PASTE:
    case WM_CUT:
    case WM_CLEAR:
    case WM_UNDO:
      // Dragging, the context menu and the clipboard messages would change the text or selection
      // in the window alone. The model and the remembered Text would then no longer match what is
      // shown.
      if (edit) return 0;
      break;
    default: break;
  }
  return CallWindowProcW(window.Original, hwnd, message, wParam, lParam);
}

// Draws in layers: the face with its frame, then picture and caption as one centred group, and the
// focus rectangle on top.
void FormWindow::PaintBitButton(const DRAWITEMSTRUCT& item) {
  ControlWindow* window = ControlOf(item.hwndItem);
  const auto& button = static_cast<const TButton&>(*window->Control);
  HDC dc = item.hDC;
  const int w = item.rcItem.right - item.rcItem.left, h = item.rcItem.bottom - item.rcItem.top;
  const bool enabled = EnabledInForm(button);
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  RECT face = item.rcItem;
  gdi::ButtonFace(dc, face, window->Framed, pressed);

  SelectObject(dc, gdi::Font(button.Font()));
  const std::wstring caption = gdi::WideText(button.Caption(), button.Font().Charset);
  // DT_CALCRECT only measures and draws nothing; an empty caption keeps the size at zero, which
  // also drops the gap.
  RECT measure{0, 0, 0, 0};
  if (!caption.empty()) DrawTextW(dc, caption.c_str(), int(caption.size()), &measure, DT_CALCRECT | DT_SINGLELINE);
  const int textW = measure.right, textH = measure.bottom;
  const TGraphic* glyph = nullptr;
  int glyphW = 0, glyphH = 0, images = 1;
  if (auto* bitBtn = dynamic_cast<const TBitBtn*>(&button); bitBtn && bitBtn->Glyph().Graphic()) {
    glyph = bitBtn->Glyph().Graphic();
    // The pictures lie side by side in one graphic, and at least one is assumed, since the width
    // is divided by the count. A graphic 32 wide with two pictures gives 16 each, and a disabled
    // button takes the one starting at 16.
    images = std::max(1, bitBtn->NumGlyphs());
    glyphW = glyph->Width() / images;
    glyphH = glyph->Height();
  }
  // Picture and caption side by side, four pixels apart, centred together.
  const int gap = glyph && textW ? 4 : 0;
  const int shift = pressed ? 1 : 0;
  // With a width of 75, a picture of 16, the gap of 4 and text of 30, the group starts at (75 - 50
  // + 1) / 2 = 13, and at 14 while pressed. Adding one rounds an odd rest up.
  int left = (w - (glyphW + gap + textW) + 1) / 2 + shift;
  if (glyph) {
    const int gy = (h - glyphH + 1) / 2 + shift;
    if (enabled) gdi::DrawGraphic(dc, *glyph, left, gy, 0, glyphW, clBtnFace);
    else if (images >= 2) gdi::DrawGraphic(dc, *glyph, left, gy, glyphW, glyphW, clBtnFace);
    else gdi::DrawGraphic(dc, *glyph, left, gy, 0, glyphW, clBtnFace, true);
    left += glyphW + gap;
  }
  if (textW) {
    SetBkMode(dc, TRANSPARENT);
    const int top = (h - textH) / 2 + shift;
    RECT text{left, top, left + textW, top + textH};
    if (enabled) {
      SetTextColor(dc, gdi::Rgb(button.Font().Color));
      DrawTextW(dc, caption.c_str(), int(caption.size()), &text, DT_SINGLELINE);
    } else {
      // Embossed, as classic dialogs show a disabled caption.
      RECT light = text;
      // The light copy lies one pixel down and to the right and is drawn first, so that the dark
      // text covers it where they meet.
      OffsetRect(&light, 1, 1);
      SetTextColor(dc, gdi::Rgb(clBtnHighlight));
      DrawTextW(dc, caption.c_str(), int(caption.size()), &light, DT_SINGLELINE);
      SetTextColor(dc, gdi::Rgb(clBtnShadow));
      DrawTextW(dc, caption.c_str(), int(caption.size()), &text, DT_SINGLELINE);
    }
  }
  // Model and system must agree that the focus is here; in a form that is not active the rectangle
  // is left out.
  if (form_.ActiveControl() == &button && enabled && GetFocus() == item.hwndItem) {
    RECT focus{4, 4, w - 4, h - 4};
    // DrawFocusRect makes its dots from the text and background colours, which the caption above
    // may have changed.
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, gdi::Rgb(clBtnFace));
    DrawFocusRect(dc, &focus);
  }
}

// Takes the text from the remembered Items, not from the list box; SyncOne stores them before it
// fills the list, so the indexes match.
void FormWindow::PaintListItem(const DRAWITEMSTRUCT& item) {
  ControlWindow* window = ControlOf(item.hwndItem);
  const auto& list = static_cast<const TListBox&>(*window->Control);
  HDC dc = item.hDC;
  RECT r = item.rcItem;
  const bool enabled = EnabledInForm(list);
  // An empty list that has the focus asks for item -1: there is just the background to fill and
  // the focus to show.
  if (int(item.itemID) < 0 || size_t(item.itemID) >= window->Items.size()) {
    FillRect(dc, &r, gdi::Brush(list.Color()));
    if ((item.itemState & ODS_FOCUS) && enabled) DrawFocusRect(dc, &r);
    return;
  }
  // A disabled list shows no highlight, though the list box still has its selection.
  const bool selected = (item.itemState & ODS_SELECTED) && enabled;
  FillRect(dc, &r, gdi::Brush(selected ? clHighlight : list.Color()));
  SelectObject(dc, gdi::Font(list.Font()));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, gdi::Rgb(selected ? clHighlightText : enabled ? list.Font().Color : clGrayText));
  const std::wstring& text = window->Items[item.itemID];
  RECT textRect = r;
  // Two pixels from the edge plus the item's own indent: an indent of 10 starts the text at 12.
  textRect.left += 2 + list.ItemIndent(int(item.itemID));
  DrawTextW(dc, text.c_str(), int(text.size()), &textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  // Drawn last, because it inverts the pixels below it and a later fill would wipe it out.
  if ((item.itemState & ODS_FOCUS) && enabled) DrawFocusRect(dc, &r);
}

}  // namespace winview
