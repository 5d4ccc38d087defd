#include "platform/vcl/FileCtrl.h"

#include <vector>

#include "platform/Files.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Layout.h"
#include "platform/vcl/StdCtrls.h"

namespace {

constexpr char kCreateQuestion[] = "The specified directory does not exist. Create it?";
// Pixels by which each level of the folder tree stands further right than the one above.
constexpr int kTreeIndent = 12;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char UpperCase(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

std::string PathIn(const std::string& folder, const std::string& name) {
  return folder + (!folder.empty() && IsSeparator(folder.back()) ? "" : "\\") + name;
}

class TSelectDirDlg : public TForm {
 public:
  static constexpr char kClassName[] = "TSelectDirDlg";
  const char* ClassName() const override { return kClassName; }

  TSelectDirDlg(int options, int helpContext) : options_(options) {
    RegisterHandler("DirListDblClick", [this](TObject*) { OpenListedFolder(); });
    RegisterHandler("DriveListClick", [this](TObject*) { OpenChosenDrive(); });
    RegisterHandler("OKButtonClick", [this](TObject*) { Confirm(); });
    LoadLayout(*this, "TSELECTDIRDLG");
    DirEdit = Control<TEdit>("DirEdit");
    DirList = Control<TListBox>("DirList");
    FileList = Control<TListBox>("FileList");
    DriveList = Control<TListBox>("DriveList");
    TButton* ok = Control<TButton>("OKButton");
    TButton* cancel = Control<TButton>("CancelButton");
    TButton* help = Control<TButton>("HelpButton");
    Control<TLabel>("NameLabel")->SetFocusControl(DirEdit);
    Control<TLabel>("DirLabel")->SetFocusControl(DirList);
    Control<TLabel>("DriveLabel")->SetFocusControl(DriveList);
    // There is no help viewer: with a help context the button is there and does nothing.
    if (helpContext == 0) {
      const int shift = help->Left() - cancel->Left();
      help->Hide();
      ok->SetBounds(ok->Left() + shift, ok->Top(), ok->Width(), ok->Height());
      cancel->SetBounds(cancel->Left() + shift, cancel->Top(), cancel->Width(), cancel->Height());
    }
    if (!(options_ & sdAllowCreate)) {
      DirEdit->SetReadOnly(true);
      DirEdit->SetTabStop(false);
      DirEdit->SetColor(clBtnFace);
      SetActiveControl(DirList);
    }
  }

  // Opens the folder when it exists; otherwise the current directory, or the root of C: when even
  // that is gone.
  void Start(const std::string& folder) {
    if (!(DirectoryExists(folder) && Open(folder)) && !Open(GetCurrentDirectoryA())) Open("C:\\");
    if (options_ & sdAllowCreate) DirEdit->SelectAll();
  }

  // The folder confirmed with OK.
  const std::string& Chosen() const { return chosen_; }

 private:
  // Makes the folder the current directory and shows it; false, with nothing changed, when the
  // current directory cannot be set there.
  bool Open(const std::string& folder) {
    if (!SetCurrentDirectoryA(folder)) return false;
    shown_ = GetCurrentDirectoryA();
    Fill();
    DirEdit->SetText(shown_);
    return true;
  }

  // The tree from the drive's root down to the shown folder, its subfolders below it; its files;
  // the drives with the shown one selected.
  void Fill() {
    std::vector<std::string> items, paths;
    std::vector<int> indents;
    std::string path = shown_.substr(0, 3);
    items.push_back(path);
    paths.push_back(path);
    indents.push_back(0);
    for (size_t start = 3; start < shown_.size();) {
      size_t end = shown_.find('\\', start);
      if (end == std::string::npos) end = shown_.size();
      if (end > start) {
        const std::string name = shown_.substr(start, end - start);
        path = PathIn(path, name);
        items.push_back(name);
        paths.push_back(path);
        indents.push_back(int(items.size() - 1) * kTreeIndent);
      }
      start = end + 1;
    }
    const int current = int(items.size()) - 1;
    std::vector<std::string> folders, files;
    ListFolder(shown_, folders, files);
    for (const std::string& name : folders) {
      items.push_back(name);
      paths.push_back(PathIn(shown_, name));
      indents.push_back((current + 1) * kTreeIndent);
    }
    DirList->SetItems(std::move(items), std::move(indents));
    DirList->SetItemIndex(current);
    folderPaths_ = std::move(paths);
    FileList->SetItems(std::move(files));

    std::vector<std::string> drives;
    int shownDrive = -1;
    const uint32_t present = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
      if (!(present & (1u << letter))) continue;
      if (char('A' + letter) == UpperCase(shown_[0])) shownDrive = int(drives.size());
      drives.push_back(std::string(1, char('A' + letter)) + ":");
    }
    DriveList->SetItems(std::move(drives));
    DriveList->SetItemIndex(shownDrive);
  }

  void OpenListedFolder() {
    const int index = DirList->ItemIndex();
    if (index < 0) return;
    // A folder that went away meanwhile: the lists show what is there now.
    if (!Open(folderPaths_[size_t(index)])) Fill();
  }

  void OpenChosenDrive() {
    const int index = DriveList->ItemIndex();
    if (index < 0) return;
    const std::string drive = DriveList->Items()[size_t(index)];
    if (UpperCase(drive[0]) == UpperCase(shown_[0])) return;
    if (!Open(drive + "\\")) Fill();
  }

  // A name that is not a full path is taken in the shown folder ("x", "\x" at the root of the
  // shown drive, "D:x" at the root of another drive). The empty name stays empty, so that
  // creating it fails as it should.
  std::string FullPathOf(const std::string& typed) const {
    if (typed.empty()) return typed;
    std::string rest = typed;
    if (typed.size() >= 2 && IsLetter(typed[0]) && typed[1] == ':') {
      if (typed.size() >= 3 && IsSeparator(typed[2])) return typed;
      if (UpperCase(typed[0]) != UpperCase(shown_[0])) return typed.substr(0, 2) + "\\" + typed.substr(2);
      rest = typed.substr(2);
      if (rest.empty()) return shown_;
    }
    if (IsSeparator(rest[0])) return shown_.substr(0, 2) + rest;
    return PathIn(shown_, rest);
  }

  void Confirm() {
    const bool typed = options_ & sdAllowCreate;
    const std::string chosen = typed ? FullPathOf(DirEdit->Text()) : shown_;
    if (typed && (options_ & sdPrompt) && !DirectoryExists(chosen) &&
        MessageDlg(kCreateQuestion, mtConfirmation, {mbYes, mbNo}, 0) != mrYes)
      return;
    chosen_ = chosen;
    SetModalResult(mrOk);
  }

  TEdit* DirEdit;
  TListBox* DirList;
  TListBox* FileList;
  TListBox* DriveList;
  int options_;
  std::string shown_;                     // full path of the folder shown, as the current directory
  std::vector<std::string> folderPaths_;  // full path of each item of DirList
  std::string chosen_;
};

}  // namespace

bool SelectDirectory(std::string& directory, int options, int helpContext) {
  TSelectDirDlg dialog(options, helpContext);
  dialog.Start(directory);
  if (dialog.ShowModal() != mrOk) return false;
  const std::string chosen = dialog.Chosen();
  // Creation comes after the picker has closed, so its failure for an empty name leaves through
  // the caller.
  if (options & sdPerformCreate) ForceDirectories(chosen);
  directory = chosen;
  return true;
}
