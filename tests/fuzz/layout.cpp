// The layout loader over any text: a form with exactly the controls the layout names, or a clean
// Exception. The form takes the class the layout asks for and knows the handlers of the
// program's own forms, and the pictures and glyphs of the program's forms are at hand, so that
// the program's layouts load whole.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Errors.h"
#include "platform/posix/ResourceTable.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Layout.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

class TFuzzForm : public TForm {
 public:
  explicit TFuzzForm(std::string className) : className_(std::move(className)) {
    for (const char* name : {"FormCreate", "FormShow", "BtnDalejClick", "BtnKoniecClick", "Button1Click", "BtnOKClick",
                             "BitBtn1Click", "RadioButton1Click"})
      RegisterHandler(name, [](TObject*) {});
  }
  const char* ClassName() const override { return className_.c_str(); }

 private:
  std::string className_;
};

void CheckControls(const TForm& form, const TLayoutObject& object) {
  for (const TLayoutObject& child : object.Children) {
    const TControl* control = form.FindComponent(child.Name);
    FUZZ_CHECK(control && control->ClassName() == child.ClassName);
    CheckControls(form, child);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::unique_ptr<ResourceTable> forms = ResourceTable::Open(SETUP_FUZZ_FORMS);
  SetMainInstance(forms.get());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const TLayoutObject layout = ParseLayout("FUZZ", text);
    TFuzzForm form(layout.ClassName);
    LoadLayoutText(form, "FUZZ", text);
    FUZZ_CHECK(form.Name() == layout.Name);
    CheckControls(form, layout);
  } catch (const Exception&) {
  }
  return 0;
}
