// The yardstick of the start-up benchmark: the least an FLTK program does to show a window of the
// installer window's size, linked as the installer is. Closing the window ends it.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

int main() {
  Fl_Double_Window window(555, 316, "minimal");
  window.end();
  window.show();
  return Fl::run();
}
