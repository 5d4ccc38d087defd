// The folder picker and what it is made of, without a display: typing in edit boxes, list boxes,
// labels, the drive and folder listings, and SelectDirectory driven through the headless view.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/TestHooks.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/headless/HeadlessView.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/FileCtrl.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Layout.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/support/TestSupport.h"

using testing_support::EnvironmentTest;
using testing_support::HostExists;
using testing_support::WriteHostFile;
using testing_support::WritePayload;
using V = std::vector<std::string>;

namespace {

// A form whose handlers record their calls as "Handler Sender".
class TListForm : public TForm {
 public:
  static constexpr char kClassName[] = "TListForm";
  const char* ClassName() const override { return kClassName; }
  // The handlers are registered before the layout is loaded, because its OnClick and OnDblClick
  // lines refer to them by name.
  explicit TListForm(const std::string& layout) {
    for (const char* name : {"ListClick", "ListDblClick", "OkClick"})
      RegisterHandler(name, [this, handler = std::string(name)](TObject* sender) {
        // A sender that is null or no control gives a null pointer here and is recorded as "-".
        const auto* control = dynamic_cast<TControl*>(sender);
        Calls.push_back(handler + " " + (control ? control->Name() : "-"));
      });
    LoadLayoutText(*this, "TLISTFORM", layout);
  }
  // Grows in call order and is emptied only by a test that clears it, so a comparison covers
  // everything since the form was made.
  std::vector<std::string> Calls;
};

// A box to type in, a read-only one, a list that opens, a list that does not, a disabled list, a
// label for the box and OK as the default button.
const char* const kListForm = R"(
object Dialog: TListForm
  object NameLabel: TLabel
    Caption = "&Name:"
  end
  object Box: TEdit
  end
  object Fixed: TEdit
    Text = "fixed"
    ReadOnly = true
  end
  object Opening: TListBox
    Items = (
      "one"
      "two"
      "three"
    )
    OnClick = ListClick
    OnDblClick = ListDblClick
  end
  object Plain: TListBox
    Items = (
      "a"
      "b"
    )
    ItemIndex = 1
    OnClick = ListClick
  end
  object Grey: TListBox
    Items = ("x")
    Enabled = false
    OnClick = ListClick
  end
  object Empty: TListBox
    OnDblClick = ListDblClick
  end
  object Ok: TButton
    Default = true
    OnClick = OkClick
  end
end
)";

// Gives each test a small set of drives and folders, an application and a headless view. A picker
// test first queues its steps on the view with Then, Key, Type, Click and Answer, then calls
// SelectDirectory, which works through them while the picker is open and returns once it closes.
// Checks on the picker's controls therefore belong inside Then; checks on the result come after
// the call.
class FileCtrlTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    const std::string payload = WritePayload(scratch_.Path() + "/payload", {{"a.txt", "a"}}, "a.txt\r\n1.0\r\n");
    ASSERT_EQ(UseModuleFrom(payload, {"--resources", SETUP_SOURCE_DIR "/resources/forms"}), 0);
    platform::SetModuleFileName("Z:\\opt\\Tester.exe");
    NewApplication();
    // C:\Program Files\Ravok with three subfolders and two files; a drive X:; a file that is
    // named like a drive folder but is none.
    for (const char* folder : {"drive_c/Program Files/Ravok/beta", "drive_c/Program Files/Ravok/Alpha",
                               "drive_c/Program Files/Ravok/gamma", "drive_x/data"})
      MakeHostFolders(Host(folder));
    WriteHostFile(Host("drive_c/Program Files/Ravok/b.txt"), "b");
    WriteHostFile(Host("drive_c/Program Files/Ravok/A.txt"), "a");
    WriteHostFile(Host("drive_q"), "not a drive");
  }
  // The application goes before the view, since forms are still destroyed with it and the view
  // logs their destruction. The module file name is cleared so that it does not reach the next
  // test.
  void TearDown() override {
    app_.reset();
    view_.reset();
    platform::SetModuleFileName("");
    EnvironmentTest::TearDown();
  }
  // Takes down the old pair completely before building the new one, the view first each time it
  // builds. Forms and controls from the old application are gone afterwards, and the message box
  // count starts at zero again.
  void NewApplication() {
    app_.reset();
    view_.reset();
    view_ = std::make_unique<HeadlessView>();
    app_ = std::make_unique<TApplication>();
  }
  static void MakeHostFolders(const std::string& path) {
    // Makes each parent in turn: "/r/drive_x/data" gives "/r", then "/r/drive_x", and the line
    // after the loop makes the last one. The search starts at 1 to step over the leading slash.
    // Errors are ignored because most parents exist already.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) mkdir(path.substr(0, at).c_str(), 0755);
    mkdir(path.c_str(), 0755);
  }
  // The picker while it is open: the form that takes input.
  static TForm& Picker() {
    TForm* form = Application->ActiveForm();
    // Throws a readable error where a step runs with no picker open, instead of going through a
    // null or wrong form.
    if (!form || std::string(form->ClassName()) != "TSelectDirDlg") throw std::runtime_error("the picker is not open");
    return *form;
  }
  static TListBox& List(const std::string& name) { return *Picker().Control<TListBox>(name); }
  static TEdit& DirEdit() { return *Picker().Control<TEdit>("DirEdit"); }
  // An index of -1 means no selection and must not be used on the items, so it is shown as
  // "(none)".
  static std::string Selected(const std::string& list) {
    TListBox& box = List(list);
    return box.ItemIndex() < 0 ? "(none)" : box.Items()[size_t(box.ItemIndex())];
  }
  static std::string Focus() { return Picker().ActiveControl() ? Picker().ActiveControl()->Name() : ""; }

  std::unique_ptr<HeadlessView> view_;
  std::unique_ptr<TApplication> app_;
};

// Spelled as the folders are on the disk; tests that start from another spelling expect this one
// to be shown.
const char kRavok[] = "C:\\Program Files\\Ravok";
const char kQuestion[] = "The specified directory does not exist. Create it?";

// --- Edit boxes, labels and list boxes ------------------------------------------------------

TEST_F(FileCtrlTest, TypingEditsTheFocusedBoxAtItsCaret) {
  TListForm& form = app_->InsertForm(std::make_unique<TListForm>(kListForm));
  form.Show();
  auto* box = form.Control<TEdit>("Box");
  form.SetActiveControl(box);
  struct Step {
    std::string input;  // "type:text" or keys
    std::string text;
    int caret;
  };
  // The steps build on each other: each starts from the text and caret the one before it left.
  // After "aXbc" with the caret at 2, Backspace takes the X and puts the caret at 1, and Delete
  // then takes the b, which leaves "ac".
  const std::vector<Step> steps = {
      {"type:abc", "abc", 3},
      {"Left Left", "abc", 1},
      {"type:X", "aXbc", 2},
      {"Backspace", "abc", 1},
      {"Delete", "ac", 1},
      {"Home Delete", "c", 0},
      {"Backspace", "c", 0},  // nothing before the caret
      {"End Delete", "c", 1},  // nothing after it
      {"Right Right", "c", 1},
      {"type:a\tb\r\n", "cab", 3},  // control characters are dropped
      {"type:ł", "cab", 3},         // no place in code page 1252
      {"type:é", "cab\xE9", 4},
      {"End Backspace Backspace Backspace Backspace Backspace", "", 0},
  };
  for (const Step& s : steps) {
    if (s.input.rfind("type:", 0) == 0) view_->TypeNow(s.input.substr(5));
    else
      for (size_t at = 0; at < s.input.size();) {
        // After the last key find gives npos, which min turns into the end of the text; at then
        // passes the size and the loop stops.
        const size_t end = std::min(s.input.find(' ', at), s.input.size());
        EXPECT_TRUE(view_->PressKey(s.input.substr(at, end - at))) << s.input;
        at = end + 1;
      }
    EXPECT_EQ(box->Text(), s.text) << s.input;
    EXPECT_EQ(box->SelStart(), s.caret) << s.input;
    // Typing and the keys used here leave no selection behind, or the next step would replace text
    // instead of inserting it.
    EXPECT_EQ(box->SelLength(), 0) << s.input;
  }
  EXPECT_TRUE(form.Calls.empty());
}

TEST_F(FileCtrlTest, TabAndTheLabelsAccessKeySelectTheWholeTextSoThatTypingReplacesIt) {
  TListForm& form = app_->InsertForm(std::make_unique<TListForm>(kListForm));
  form.Show();
  auto* box = form.Control<TEdit>("Box");
  // A label cannot take the focus itself; its access key, the N in "&Name:", hands it to this
  // control.
  form.Control<TLabel>("NameLabel")->SetFocusControl(box);
  box->SetText("C:\\old");
  // Setting the text puts the caret behind it: "C:\old" has six characters.
  EXPECT_EQ(box->SelStart(), 6);

  // The focus has to start elsewhere, or the access key would have nothing to move.
  form.SetActiveControl(form.FindComponent("Ok"));
  view_->PressKey("Alt+N");
  EXPECT_EQ(form.ActiveControl(), box);
  EXPECT_EQ(box->SelStart(), 0);
  EXPECT_EQ(box->SelLength(), 6);
  view_->TypeNow("D:\\new");
  EXPECT_EQ(box->Text(), "D:\\new");

  // With nothing focused, Tab goes to the first control that can take the focus. That is Box, as
  // the label before it cannot.
  form.SetActiveControl(nullptr);
  view_->PressKey("Tab");
  ASSERT_EQ(form.ActiveControl(), box);
  EXPECT_EQ(box->SelLength(), 6);
  view_->PressKey("Right");  // the caret goes to the end of the selection
  EXPECT_EQ(box->SelStart(), 6);
  EXPECT_EQ(box->SelLength(), 0);
  box->SelectAll();
  view_->PressKey("Delete");
  EXPECT_EQ(box->Text(), "");
}

TEST_F(FileCtrlTest, AReadOnlyBoxTakesNoTypingAndNoDeletion) {
  TListForm& form = app_->InsertForm(std::make_unique<TListForm>(kListForm));
  form.Show();
  auto* fixed = form.Control<TEdit>("Fixed");
  form.SetActiveControl(fixed);
  EXPECT_FALSE(view_->TypeNow("x"));
  view_->PressKey("Backspace");
  // With the caret at 0 there is text for Delete to remove, so only the read-only flag keeps it.
  // The caret keys themselves still work, as the last position shows.
  view_->PressKey("Home");
  view_->PressKey("Delete");
  EXPECT_EQ(fixed->Text(), "fixed");
  EXPECT_EQ(fixed->SelStart(), 0);
  // Typing with no box focused goes nowhere.
  form.SetActiveControl(form.FindComponent("Ok"));
  EXPECT_FALSE(view_->TypeNow("x"));
}

TEST_F(FileCtrlTest, ListBoxKeysMoveTheSelectionAndEnterOpensWhereTheListCanOpen) {
  struct Case {
    std::string list, keys;
    int index;  // ItemIndex after the keys
    V calls;
    bool taken;  // what DispatchKey said for the last key
  };
  // ListClick is recorded only when the selection changes. From -1, Down and Up both reach item 0;
  // the fourth Down in a list of three changes nothing, hence three calls. Plain starts at 1 from
  // its layout, so Down has nowhere to go. A list counts as one that opens when it has an
  // OnDblClick handler, even if it is empty: Enter in Empty calls the handler with no item
  // selected.
  const std::vector<Case> cases = {
      {"Opening", "Down", 0, {"ListClick Opening"}, true},
      {"Opening", "Down Down Down Down", 2, {"ListClick Opening", "ListClick Opening", "ListClick Opening"}, true},
      {"Opening", "End Up", 1, {"ListClick Opening", "ListClick Opening"}, true},
      {"Opening", "Home Home", 0, {"ListClick Opening"}, true},
      {"Opening", "Up", 0, {"ListClick Opening"}, true},
      {"Opening", "Down Enter", 0, {"ListClick Opening", "ListDblClick Opening"}, true},
      // A list that does not open leaves Enter to the default button.
      {"Plain", "Enter", 1, {"OkClick Ok"}, true},
      {"Plain", "Down", 1, {}, true},
      {"Plain", "Up", 0, {"ListClick Plain"}, true},
      {"Plain", "Space", 1, {}, false},
      {"Empty", "Down Home End", -1, {}, true},
      {"Empty", "Enter", -1, {"ListDblClick Empty"}, true},
  };
  for (const Case& c : cases) {
    // A fresh form for each case, so that the selection and the recorded calls do not carry over.
    NewApplication();
    TListForm& form = app_->InsertForm(std::make_unique<TListForm>(kListForm));
    form.Show();
    auto* list = form.Control<TListBox>(c.list);
    form.SetActiveControl(list);
    bool taken = false;
    for (size_t at = 0; at < c.keys.size();) {
      const size_t end = std::min(c.keys.find(' ', at), c.keys.size());
      // Overwritten by each key, so only the answer for the last one is compared.
      taken = view_->PressKey(c.keys.substr(at, end - at));
      at = end + 1;
    }
    const std::string where = c.list + " + " + c.keys;
    EXPECT_EQ(list->ItemIndex(), c.index) << where;
    EXPECT_EQ(form.Calls, c.calls) << where;
    EXPECT_EQ(taken, c.taken) << where;
  }
}

TEST_F(FileCtrlTest, AClickSelectsAnItemADoubleClickOpensItAndAGreyListTakesNeither) {
  TListForm& form = app_->InsertForm(std::make_unique<TListForm>(kListForm));
  form.Show();
  form.SetActiveControl(form.FindComponent("Box"));
  view_->ClickItemNow("Opening", "two", false);
  view_->ClickItemNow("Opening", "two", false);  // the same item again: no change, no event
  auto* opening = form.Control<TListBox>("Opening");
  EXPECT_EQ(form.ActiveControl(), opening);
  EXPECT_EQ(opening->ItemIndex(), 1);
  // A double click on an item not yet selected gives two events in order: first the change of
  // selection, then the opening.
  view_->ClickItemNow("Opening", "three", true);
  EXPECT_EQ(opening->ItemIndex(), 2);
  EXPECT_EQ(form.Calls, (V{"ListClick Opening", "ListClick Opening", "ListDblClick Opening"}));

  // Below the last item: the list takes the focus, the selection stays.
  form.SetActiveControl(nullptr);
  // The list has three items, so index 7 lies below the last one. No item text could name that
  // place, so the event is sent directly.
  DispatchItemClick(*opening, 7, true);
  EXPECT_EQ(form.ActiveControl(), opening);
  EXPECT_EQ(opening->ItemIndex(), 2);

  form.Calls.clear();
  // A disabled list takes neither selection nor focus, so the focus stays on the list that had it.
  view_->ClickItemNow("Grey", "x", true);
  EXPECT_EQ(form.Control<TListBox>("Grey")->ItemIndex(), -1);
  EXPECT_EQ(form.ActiveControl(), opening);
  EXPECT_TRUE(form.Calls.empty());
}

TEST_F(FileCtrlTest, ListBoxLayoutPropertiesAndAnIndexOutOfBounds) {
  TListForm& form = app_->InsertForm(std::make_unique<TListForm>(kListForm));
  auto* plain = form.Control<TListBox>("Plain");
  EXPECT_EQ(plain->Items(), (V{"a", "b"}));
  EXPECT_EQ(plain->ItemIndex(), 1);
  // The layout sets no height, so this is the default.
  EXPECT_EQ(plain->ItemHeight(), 13);
  // With two items the valid range is -1 to 1, where -1 means no selection; 2 and -2 are the first
  // values outside it.
  EXPECT_THROW(plain->SetItemIndex(2), EListError);
  EXPECT_THROW(plain->SetItemIndex(-2), EListError);
  // New items drop the old selection. The indents may be fewer than the items: the third item has
  // none given and gets 0.
  plain->SetItems({"p", "q", "r"}, {0, 12});
  EXPECT_EQ(plain->ItemIndex(), -1);
  EXPECT_EQ(plain->ItemIndent(1), 12);
  EXPECT_EQ(plain->ItemIndent(2), 0);
  try {
    // One item allows only index 0, so ItemIndex = 1 fails. It stands on the fourth line of this
    // text, which the message has to name.
    TListForm bad("object Dialog: TListForm\n  object L: TListBox\n    Items = (\"a\")\n    ItemIndex = 1\n  end\nend\n");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Layout TLISTFORM, line 4: ItemIndex: List index out of bounds (1)");
  }
}

// --- Drives and folder listings -------------------------------------------------------------

TEST_F(FileCtrlTest, TheDrivesAreCZAndEveryDriveFolderOfTheRoot) {
  // Bit 0 is A, so C is 1 << 2 = 4 and X is 1 << 23.
  const auto bit = [](char letter) { return 1u << (letter - 'A'); };
  // Q is absent because drive_q is a file, not a folder. Z is listed although SetUp makes no
  // folder for it.
  EXPECT_EQ(GetLogicalDrives(), bit('C') | bit('X') | bit('Z'));
  MakeHostFolders(Host("drive_d"));
  MakeHostFolders(Host("drive_Y"));  // drive folders are named in lower case
  EXPECT_EQ(GetLogicalDrives(), bit('C') | bit('D') | bit('X') | bit('Z'));
}

TEST_F(FileCtrlTest, AFolderListingSeparatesFoldersFromFilesInNameOrder) {
  const std::string ravok = Host("drive_c/Program Files/Ravok");
  ASSERT_EQ(symlink((ravok + "/Alpha").c_str(), (ravok + "/link").c_str()), 0);
  // A link counts as what it leads to: the one to Alpha is listed with the folders, while one that
  // leads nowhere is listed with the files.
  ASSERT_EQ(symlink((ravok + "/nowhere").c_str(), (ravok + "/dangling").c_str()), 0);
  // The old entries show that a listing replaces what the lists held and does not add to it.
  V folders{"stale"}, files{"stale"};
  EXPECT_TRUE(ListFolder("c:\\program files\\RAVOK", folders, files));
  EXPECT_EQ(folders, (V{"Alpha", "beta", "gamma", "link"}));
  EXPECT_EQ(files, (V{"A.txt", "b.txt", "dangling"}));
  EXPECT_TRUE(ListFolder("X:\\", folders, files));
  EXPECT_EQ(folders, (V{"data"}));
  EXPECT_TRUE(files.empty());

  // In turn: a missing folder, a file, a drive that has no folder, and an empty name. Each returns
  // false and still empties both lists.
  for (const std::string bad : {"C:\\nope", "C:\\Program Files\\Ravok\\A.txt", "Q:\\", ""}) {
    folders = files = {"stale"};
    EXPECT_FALSE(ListFolder(bad, folders, files)) << bad;
    EXPECT_TRUE(folders.empty() && files.empty()) << bad;
  }
}

// --- The picker -----------------------------------------------------------------------------

TEST_F(FileCtrlTest, ThePickerIsACentredDialogWithHelpOnlyForAHelpContext) {
  struct Case {
    int helpContext;
    bool help;
    int okLeft, cancelLeft;
  };
  // The buttons stand 81 apart. When Help is shown, OK and Cancel each move one place to the left,
  // from 216 to 135 and from 297 to 216.
  for (const Case& c : std::vector<Case>{{0, false, 216, 297}, {12, true, 135, 216}}) {
    // The step only runs inside the SelectDirectory call below, so it may refer to the loop's
    // variables.
    view_->Then([&] {
      TForm& picker = Picker();
      EXPECT_EQ(picker.Caption(), "Select Directory");
      // The headless screen measures 1024 by 768.
      EXPECT_EQ(picker.Left(), (1024 - picker.Width()) / 2);
      EXPECT_EQ(picker.Top(), (768 - picker.Height()) / 2);
      EXPECT_EQ(picker.BorderStyle(), bsDialog);
      EXPECT_TRUE(picker.Modal());
      auto* ok = picker.Control<TButton>("OKButton");
      auto* cancel = picker.Control<TButton>("CancelButton");
      EXPECT_TRUE(ok->Default());
      EXPECT_TRUE(cancel->Cancel());
      EXPECT_EQ(ok->Left(), c.okLeft);
      EXPECT_EQ(cancel->Left(), c.cancelLeft);
      EXPECT_EQ(picker.Control<TButton>("HelpButton")->Visible(), c.help);
      EXPECT_FALSE(List("FileList").Enabled());
      // The focus starts in the name box with the whole path selected, ready to be typed over.
      EXPECT_EQ(Focus(), "DirEdit");
      EXPECT_EQ(DirEdit().SelLength(), int(DirEdit().Text().size()));
    });
    view_->Key("Esc");
    std::string folder = kRavok;
    EXPECT_FALSE(SelectDirectory(folder, 7, c.helpContext));
  }
  EXPECT_EQ(view_->Log().back(), "destroy SelectDirDlg");
}

TEST_F(FileCtrlTest, ItShowsTheFolderItsParentsAndSubfoldersItsFilesGreyAndTheDrives) {
  view_->Then([&] {
    EXPECT_EQ(List("DirList").Items(), (V{"C:\\", "Program Files", "Ravok", "Alpha", "beta", "gamma"}));
    // Each level is indented by 12: the root 0, Program Files 12, Ravok 24. The subfolders all lie
    // one level below Ravok and share 36.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(List("DirList").ItemIndent(i), std::min(i, 3) * 12) << i;
    EXPECT_EQ(Selected("DirList"), "Ravok");
    EXPECT_EQ(List("FileList").Items(), (V{"A.txt", "b.txt"}));
    EXPECT_EQ(List("DriveList").Items(), (V{"C:", "X:", "Z:"}));
    EXPECT_EQ(Selected("DriveList"), "C:");
    // The start folder was given in lower and upper case mixed up; the box and the current
    // directory show the names as the disk spells them.
    EXPECT_EQ(DirEdit().Text(), kRavok);
    EXPECT_EQ(GetCurrentDirectoryA(), kRavok);
  });
  view_->Key("Esc");
  std::string folder = "c:\\program files\\RAVOK";
  EXPECT_FALSE(SelectDirectory(folder, 7, 0));
  // On cancel the caller's text stays exactly as it was passed, without the corrected spelling.
  EXPECT_EQ(folder, "c:\\program files\\RAVOK");
}

TEST_F(FileCtrlTest, HostNamesInUtf8AreShownAndTypedInTheCodePage) {
  MakeHostFolders(Host("drive_c/Program Files/Ravok/Été"));
  WriteHostFile(Host("drive_c/Program Files/Ravok/Résumé.txt"), "r");
  view_->Then([&] {
    // Each accented letter takes two bytes on the host but one in the code page, so names are
    // compared here in their one-byte form.
    EXPECT_EQ(List("DirList").Items(), (V{"C:\\", "Program Files", "Ravok", "Alpha", "beta", "gamma", "\xC9t\xE9"}));
    EXPECT_EQ(List("FileList").Items(), (V{"A.txt", "b.txt", "R\xE9sum\xE9.txt"}));
  });
  view_->DoubleClickItem("DirList", "\xC9t\xE9");
  view_->Then([&] {
    EXPECT_EQ(DirEdit().Text(), "C:\\Program Files\\Ravok\\\xC9t\xE9");
    // The double click left the focus in the folder list. Without this the typed name would not
    // reach the box, and without the selection it would be added to the path.
    Picker().SetActiveControl(&DirEdit());
    DirEdit().SelectAll();
  });
  view_->Type("Café").Key("Enter").Answer(mrYes);  // typed as a user types, a name in the shown folder
  std::string folder = kRavok;
  EXPECT_TRUE(SelectDirectory(folder, 7, 0));
  EXPECT_EQ(folder, "C:\\Program Files\\Ravok\\\xC9t\xE9\\Caf\xE9");
  EXPECT_TRUE(HostExists(Host("drive_c/Program Files/Ravok/Été/Café")));
}

TEST_F(FileCtrlTest, ItOpensAtTheCurrentDirectoryWhenItCannotOpenTheStartFolder) {
  // In turn: a missing folder, no name, a missing drive and a file. None can be opened, and each
  // time the picker falls back to X:\data.
  for (const std::string start : {"C:\\nope", "", "Q:\\x", "C:\\Program Files\\Ravok\\A.txt"}) {
    ASSERT_TRUE(SetCurrentDirectoryA("X:\\data"));
    std::string shown;
    // The text is copied out because the picker and its box no longer exist when SelectDirectory
    // has returned.
    view_->Then([&] { shown = DirEdit().Text(); }).Key("Esc");
    std::string folder = start;
    EXPECT_FALSE(SelectDirectory(folder, 7, 0));
    EXPECT_EQ(shown, "X:\\data") << start;
    EXPECT_EQ(folder, start);
  }
}

TEST_F(FileCtrlTest, CancelEscAndTheCloseBoxReturnFalseAndLeaveTheFolderAlone) {
  const std::vector<std::function<void(HeadlessView&)>> ways = {
      [](HeadlessView& v) { v.Click("CancelButton"); },
      [](HeadlessView& v) { v.Key("Esc"); },
      [](HeadlessView& v) { v.CloseBox(); },
      [](HeadlessView& v) { v.Key("Alt+F4"); },
  };
  for (size_t i = 0; i < ways.size(); ++i) {
    // Something is both opened and typed before each way out, so that there is a change to throw
    // away.
    view_->DoubleClickItem("DirList", "Alpha").Type("C:\\typed");
    ways[i](*view_);
    std::string folder = kRavok;
    EXPECT_FALSE(SelectDirectory(folder, 7, 0)) << i;
    EXPECT_EQ(folder, kRavok) << i;
    EXPECT_FALSE(DirectoryExists("C:\\typed")) << i;
  }
  EXPECT_TRUE(view_->MessageBoxes().empty());
}

TEST_F(FileCtrlTest, OpeningFoldersAndDrivesMovesTheCurrentDirectoryAndTheBoxFollows) {
  std::vector<std::string> seen;  // current directory, box and selected folder after each step
  // Three values in one line show whether they move together: a mere selection changes only the
  // last one, opening changes all three.
  const auto note = [&] { seen.push_back(GetCurrentDirectoryA() + " | " + DirEdit().Text() + " | " + Selected("DirList")); };
  view_->ClickItem("DirList", "beta").Then(note);  // a click only selects
  view_->DoubleClickItem("DirList", "Alpha").Then(note);
  view_->Then([&] { EXPECT_EQ(List("DirList").Items(), (V{"C:\\", "Program Files", "Ravok", "Alpha"})); });
  // Up selects the parent Ravok without opening it; the current directory follows only at Enter.
  view_->Key("Up").Then(note).Key("Enter").Then(note);  // Enter opens the selected parent
  view_->Key("Home Enter").Then(note);
  // Drives differ from folders here: a single click is enough to open one.
  view_->ClickItem("DriveList", "Z:").Then(note);
  view_->Then([&] { EXPECT_EQ(Selected("DriveList"), "Z:"); });
  // The drives are C:, X: and Z:, so Up from Z: reaches X:.
  view_->Key("Up").Then(note);  // the arrows in the drive list open the drive they reach
  view_->Then([&] { EXPECT_EQ(List("DirList").Items(), (V{"X:\\", "data"})); });
  view_->Click("OKButton");
  std::string folder = kRavok;
  EXPECT_TRUE(SelectDirectory(folder, 7, 0));
  EXPECT_EQ(seen, (V{
                      "C:\\Program Files\\Ravok | C:\\Program Files\\Ravok | beta",
                      "C:\\Program Files\\Ravok\\Alpha | C:\\Program Files\\Ravok\\Alpha | Alpha",
                      "C:\\Program Files\\Ravok\\Alpha | C:\\Program Files\\Ravok\\Alpha | Ravok",
                      "C:\\Program Files\\Ravok | C:\\Program Files\\Ravok | Ravok",
                      "C:\\ | C:\\ | C:\\",
                      "Z:\\ | Z:\\ | Z:\\",
                      "X:\\ | X:\\ | X:\\",
                  }));
  // A drive root keeps its trailing separator.
  EXPECT_EQ(folder, "X:\\");
  EXPECT_EQ(GetCurrentDirectoryA(), "X:\\");
  EXPECT_TRUE(view_->MessageBoxes().empty());
}

TEST_F(FileCtrlTest, AFolderThatWentAwayIsNotOpenedAndTheListShowsWhatIsThere) {
  // Removes the folder behind the picker's back, after it has been listed, so the double click
  // meets an entry that is out of date.
  view_->Then([&] { ASSERT_EQ(rmdir(Host("drive_c/Program Files/Ravok/gamma").c_str()), 0); });
  view_->DoubleClickItem("DirList", "gamma");
  std::vector<std::string> items;
  view_->Then([&] { items = List("DirList").Items(); }).Key("Esc");
  std::string folder = kRavok;
  EXPECT_FALSE(SelectDirectory(folder, 7, 0));
  // The failed opening reads the folder again, so gamma is gone from the list while the picker
  // stays in Ravok.
  EXPECT_EQ(items, (V{"C:\\", "Program Files", "Ravok", "Alpha", "beta"}));
  EXPECT_EQ(GetCurrentDirectoryA(), kRavok);
}

TEST_F(FileCtrlTest, OKWithAMissingFolderAsksAndCreatesAsTheOptionsSay) {
  struct Case {
    int options;
    bool asked, created;
  };
  // sdPrompt alone decides whether there is a question and sdPerformCreate alone whether the
  // folder is made. OK returns true in all four cases, so with sdPrompt but no sdPerformCreate
  // even a Yes returns a folder that does not exist.
  const std::vector<Case> cases = {
      {sdAllowCreate, false, false},
      {sdAllowCreate | sdPerformCreate, false, true},
      {sdAllowCreate | sdPrompt, true, false},
      {sdAllowCreate | sdPerformCreate | sdPrompt, true, true},
  };
  int folderNumber = 0;
  for (const Case& c : cases) {
    NewApplication();
    // A new number for each case, so a folder made by an earlier one cannot make a later one look
    // existing.
    const std::string typed = "C:\\New" + std::to_string(++folderNumber) + "\\Deeper\\Folder";
    view_->Type(typed).Key("Enter");
    if (c.asked) view_->Answer(mrYes);
    std::string folder = kRavok;
    EXPECT_TRUE(SelectDirectory(folder, c.options, 0)) << c.options;
    EXPECT_EQ(folder, typed);
    EXPECT_EQ(DirectoryExists(typed), c.created) << c.options;
    // Has to be fatal, because the first box is read just below.
    ASSERT_EQ(view_->MessageBoxes().size(), c.asked ? 1u : 0u) << c.options;
    if (c.asked) {
      const TMessageBox& box = view_->MessageBoxes()[0].Box;
      EXPECT_EQ(box.Text, kQuestion);
      EXPECT_EQ(box.Type, mtConfirmation);
      EXPECT_EQ(box.Buttons, (TMsgDlgButtons{mbYes, mbNo}));
    }
  }
}

TEST_F(FileCtrlTest, AnExistingFolderIsReturnedWithoutAQuestion) {
  view_->DoubleClickItem("DirList", "beta").Click("OKButton");
  std::string folder = kRavok;
  EXPECT_TRUE(SelectDirectory(folder, 7, 0));
  EXPECT_EQ(folder, "C:\\Program Files\\Ravok\\beta");
  EXPECT_TRUE(view_->MessageBoxes().empty());
}

TEST_F(FileCtrlTest, NoKeepsThePickerOpenWithTheNameStillTypedAndYesThenCreatesIt) {
  const std::string typed = "X:\\data\\one\\two";
  // No returns to the same open picker, so the steps queued after it still work on the typed text.
  view_->Type(typed).Key("Enter").Answer(mrNo);
  view_->Then([&] {
    EXPECT_EQ(DirEdit().Text(), typed);
    EXPECT_FALSE(DirectoryExists("X:\\data\\one"));
  });
  view_->Click("OKButton").Answer(mrYes);
  std::string folder = kRavok;
  EXPECT_TRUE(SelectDirectory(folder, 7, 0));
  EXPECT_EQ(folder, typed);
  EXPECT_TRUE(HostExists(Host("drive_x/data/one/two")));
  // One question for each press of OK, the refused one included.
  EXPECT_EQ(view_->MessageBoxes().size(), 2u);
}

TEST_F(FileCtrlTest, ANameThatIsNotAFullPathIsTakenInTheShownFolder) {
  struct Case {
    std::string shown, typed, result;
    bool asked;
  };
  const std::vector<Case> cases = {
      {kRavok, "new", "C:\\Program Files\\Ravok\\new", true},
      {kRavok, "one\\two", "C:\\Program Files\\Ravok\\one\\two", true},
      {kRavok, "beta", "C:\\Program Files\\Ravok\\beta", false},
      {kRavok, "\\top", "C:\\top", true},
      {kRavok, "C:here", "C:\\Program Files\\Ravok\\here", true},
      {kRavok, "x:there", "x:\\there", true},
      {kRavok, "C:", kRavok, false},
      {"C:\\", "new", "C:\\new", true},
      {"x:\\data", "..\\up", "X:\\data\\..\\up", true},
  };
  for (const Case& c : cases) {
    NewApplication();
    view_->Type(c.typed).Key("Enter");
    if (c.asked) view_->Answer(mrYes);
    std::string folder = c.shown;
    EXPECT_TRUE(SelectDirectory(folder, 7, 0)) << c.typed;
    EXPECT_EQ(folder, c.result) << c.typed;
    EXPECT_TRUE(DirectoryExists(c.result)) << c.typed;
    EXPECT_EQ(view_->MessageBoxes().size(), c.asked ? 1u : 0u) << c.typed;
  }
  EXPECT_TRUE(HostExists(Host("drive_x/up")));
}

TEST_F(FileCtrlTest, AnEmptyNameAnsweredYesRaisesUnableToCreateDirectory) {
  // The picker opens with the whole path selected, so one Delete empties the box.
  view_->Key("Delete Enter").Answer(mrYes);
  std::string folder = kRavok;
  try {
    SelectDirectory(folder, 7, 0);
    ADD_FAILURE() << "returned";
  } catch (const EInOutError& e) {
    // An empty name is the case that raises; the question still comes first, and only a Yes leads
    // to the error.
    EXPECT_EQ(e.Message, "Unable to create directory");
  }
  EXPECT_EQ(folder, kRavok);
  ASSERT_EQ(view_->MessageBoxes().size(), 1u);
  EXPECT_EQ(view_->MessageBoxes()[0].Box.Text, kQuestion);
  EXPECT_EQ(Application->ActiveForm(), nullptr);
  // The exception leaves through the open picker, which must be destroyed on the way and no longer
  // be the active form.
  EXPECT_EQ(view_->Log().back(), "destroy SelectDirDlg");
}

TEST_F(FileCtrlTest, AFolderThatCannotBeCreatedIsReturnedWithoutAWord) {
  // The first cannot be made because its parent is a file, the second because of the character in
  // its name.
  for (const std::string typed : {"C:\\Program Files\\Ravok\\A.txt\\sub", "C:\\bad|name"}) {
    NewApplication();
    view_->Type(typed).Key("Enter").Answer(mrYes);
    std::string folder = kRavok;
    // True does not mean that the folder exists: a caller that needs it has to check for itself.
    EXPECT_TRUE(SelectDirectory(folder, 7, 0)) << typed;
    EXPECT_EQ(folder, typed);
    EXPECT_FALSE(DirectoryExists(typed));
    EXPECT_EQ(view_->MessageBoxes().size(), 1u) << typed;
  }
}

TEST_F(FileCtrlTest, WithoutAllowCreateTheBoxOnlyShowsTheFolderAndOKGivesTheOneShown) {
  view_->Then([&] {
    EXPECT_TRUE(DirEdit().ReadOnly());
    EXPECT_EQ(Focus(), "DirList");
  });
  // The focus is in DirList, so the typed text goes nowhere. Down moves from Ravok to Alpha and
  // Enter opens it, after which the box shows the new folder.
  view_->Type("C:\\typed").Key("Down Enter").Then([&] { EXPECT_EQ(DirEdit().Text(), "C:\\Program Files\\Ravok\\Alpha"); });
  view_->Click("OKButton");
  std::string folder = kRavok;
  // Without sdAllowCreate the other two options have no effect here, since OK can only return a
  // folder that is already open.
  EXPECT_TRUE(SelectDirectory(folder, sdPerformCreate | sdPrompt, 0));
  EXPECT_EQ(folder, "C:\\Program Files\\Ravok\\Alpha");
  EXPECT_TRUE(view_->MessageBoxes().empty());
}

TEST_F(FileCtrlTest, OtherWindowsTakeNoInputWhileThePickerIsOpen) {
  TListForm& form = app_->InsertForm(std::make_unique<TListForm>(kListForm));
  form.Show();
  // Starts as true, so the check also fails if the queued step never runs.
  bool enabledMeanwhile = true;
  view_->Then([&] { enabledMeanwhile = form.Enabled(); }).Key("Esc");
  std::string folder = kRavok;
  SelectDirectory(folder, 7, 0);
  EXPECT_FALSE(enabledMeanwhile);
  // The form must be enabled and active again once the picker has closed, even after a cancel.
  EXPECT_TRUE(form.Enabled());
  EXPECT_EQ(Application->ActiveForm(), &form);
}

}  // namespace
