/*
 * Plays a scripted user against the program's forms. The chained methods only queue steps; each
 * HandleMessage call takes one from the front and dispatches it to the form active at that moment.
 * Answers are the exception: ShowMessageBox takes them from the queue itself. An empty queue
 * throws HeadlessScriptEnded, which unwinds the message loops up to Run. What happens on the way
 * is kept in the log, the box list and the redraw counts.
 */
#include "platform/headless/HeadlessView.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/StdCtrls.h"

HeadlessView::HeadlessView() { SetViewBackend(this); }

HeadlessView::~HeadlessView() {
  // Another view may have been installed since; that one must stay.
  if (View() == this) SetViewBackend(nullptr);
}

HeadlessView& HeadlessView::Key(const std::string& keys) {
  std::istringstream words(keys);
  std::string key;
  // "Tab Tab Enter" becomes three steps, each played in its own turn of the loop; a blank string
  // adds none.
  while (words >> key) {
    TKeyPress::Parse(key);  // an unknown key is the test's mistake, reported where it is written
    script_.push_back(Step{Step::Key, key, 0, {}, ""});
  }
  return *this;
}

HeadlessView& HeadlessView::Click(const std::string& controlName) {
  // Only the name is stored. It is looked up when the step is played, so a script can name
  // controls of forms that do not exist yet.
  script_.push_back(Step{Step::Click, controlName, 0, {}, ""});
  return *this;
}

HeadlessView& HeadlessView::CloseBox() {
  script_.push_back(Step{Step::Close, "", 0, {}, ""});
  return *this;
}

HeadlessView& HeadlessView::Type(const std::string& utf8) {
  script_.push_back(Step{Step::Typing, utf8, 0, {}, ""});
  return *this;
}

HeadlessView& HeadlessView::ClickItem(const std::string& listName, const std::string& item) {
  script_.push_back(Step{Step::ItemClick, listName, 0, {}, item});
  return *this;
}

HeadlessView& HeadlessView::DoubleClickItem(const std::string& listName, const std::string& item) {
  script_.push_back(Step{Step::ItemClick, listName, 1, {}, item});
  return *this;
}

HeadlessView& HeadlessView::Answer(int modalResult) {
  script_.push_back(Step{Step::Answer, "", modalResult, {}, ""});
  return *this;
}

HeadlessView& HeadlessView::Then(std::function<void()> step) {
  script_.push_back(Step{Step::Code, "", 0, std::move(step), ""});
  return *this;
}

bool HeadlessView::Run() {
  if (!Application) Fail("there is no application to run");
  // Only the end of the script is caught. A HeadlessScriptError from a step that cannot be played
  // goes on to the caller of Run.
  try {
    Application->Run();
    return true;
  } catch (const HeadlessScriptEnded&) {
    return false;
  }
}

void HeadlessView::Fail(const std::string& message) {
  // Printed as well as thrown, so the reason is seen even if nothing catches the error.
  fprintf(stderr, "headless script: %s\n", message.c_str());
  throw HeadlessScriptError{message};
}

TForm& HeadlessView::InputForm(const std::string& step) const {
  TForm* form = Application ? Application->ActiveForm() : nullptr;
  if (!form) Fail("no form takes input for " + step);
  return *form;
}

bool HeadlessView::PressKey(const std::string& key) {
  TForm& form = InputForm("key " + key);
  // Logged before the dispatch, so that whatever the key causes, such as a form shown or a box
  // opened, follows it in the log.
  log_.push_back("key " + key + " to " + form.Name());
  return DispatchKey(form, TKeyPress::Parse(key));
}

void HeadlessView::ClickNow(const std::string& controlName) {
  TForm& form = InputForm("click " + controlName);
  TControl* control = form.FindComponent(controlName);
  if (!control) Fail(form.Name() + " has no control " + controlName);
  log_.push_back("click " + form.Name() + "." + controlName);
  DispatchClick(*control);
}

bool HeadlessView::TypeNow(const std::string& utf8) {
  TForm& form = InputForm("typing " + utf8);
  log_.push_back("type " + utf8 + " to " + form.Name());
  return DispatchText(form, utf8);
}

void HeadlessView::ClickItemNow(const std::string& listName, const std::string& item, bool doubleClick) {
  TForm& form = InputForm("click on " + listName);
  // The cast gives null both for a missing control and for one that is no list box, so one check
  // covers the two.
  auto* list = dynamic_cast<TListBox*>(form.FindComponent(listName));
  if (!list) Fail(form.Name() + " has no list box " + listName);
  const auto& items = list->Items();
  // Among items of equal text the first one is clicked.
  const auto it = std::find(items.begin(), items.end(), item);
  if (it == items.end()) Fail(form.Name() + "." + listName + " has no item " + item);
  log_.push_back(std::string(doubleClick ? "double-click " : "click ") + form.Name() + "." + listName + " item " + item);
  const int index = int(it - items.begin());
  // A double click arrives as a click followed by the double click, as a mouse gives them.
  DispatchItemClick(*list, index, false);
  if (doubleClick) DispatchItemClick(*list, index, true);
}

void HeadlessView::HandleMessage() {
  if (script_.empty()) {
    log_.push_back("script ended");
    throw HeadlessScriptEnded{};
  }
  // The step leaves the queue before it is played: it may open a modal form whose own loop calls
  // HandleMessage again, and that inner call must find the next step at the front.
  Step step = std::move(script_.front());
  script_.pop_front();
  switch (step.Kind) {
    case Step::Key:
      PressKey(step.Text);
      break;
    case Step::Click:
      ClickNow(step.Text);
      break;
    case Step::Close: {
      TForm& form = InputForm("the close box");
      log_.push_back("close box of " + form.Name());
      DispatchClose(form);
      break;
    }
    case Step::Answer:
      // No break is needed, as Fail does not return.
      Fail("an answer is next in the script, but no message box is open");
    case Step::Code:
      step.Code_();
      break;
    case Step::Typing:
      TypeNow(step.Text);
      break;
    case Step::ItemClick:
      ClickItemNow(step.Text, step.Item, step.Result != 0);
      break;
  }
}

// Picks the answer by precedence: a result from OnMessageBox, then an Answer step, then the first
// button, or mrOk for a box without buttons. When OnMessageBox answers, a waiting Answer step
// stays queued for a later box.
int HeadlessView::ShowMessageBox(const TMessageBox& box) {
  int answer = box.Buttons.empty() ? mrOk : ModalResultOf(box.Buttons.front());
  const int given = OnMessageBox ? OnMessageBox(box) : mrNone;
  if (given != mrNone) {
    answer = given;
  } else if (!script_.empty() && script_.front().Kind == Step::Answer) {
    answer = script_.front().Result;
    script_.pop_front();
  }
  // The result must belong to one of the box's buttons; a box without buttons accepts mrOk alone.
  bool offered = box.Buttons.empty() && answer == mrOk;
  for (TMsgDlgBtn button : box.Buttons) offered = offered || ModalResultOf(button) == answer;
  if (!offered) Fail("the message box \"" + box.Text + "\" has no button for the answer given");
  log_.push_back("box " + box.Title + ": " + box.Text);
  boxes_.push_back(ShownBox{box, answer});
  return answer;
}

void HeadlessView::FormCreated(TForm& form) { log_.push_back("create " + form.Name()); }

void HeadlessView::FormDestroying(TForm& form) { log_.push_back("destroy " + form.Name()); }

void HeadlessView::ShowForm(TForm& form) {
  log_.push_back("show " + form.Name());
  if (OnFormShown) OnFormShown(form);
}

void HeadlessView::HideForm(TForm& form) { log_.push_back("hide " + form.Name()); }

void HeadlessView::RedrawNow(TControl& control) {
  ++redraws_[&control];
  log_.push_back("redraw " + control.Name());
  if (OnRedraw) OnRedraw(control);
}

int HeadlessView::RedrawCount(const TControl& control) const {
  // A plain look-up, since operator[] would add an entry and this method is const; a control never
  // redrawn counts 0.
  const auto it = redraws_.find(&control);
  return it == redraws_.end() ? 0 : it->second;
}
