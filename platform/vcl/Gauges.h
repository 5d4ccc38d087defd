#pragma once
// The progress gauge: a bar with its whole-number percentage. It redraws itself at once, inside
// the setter, whenever what it shows changes, so that it moves while the message loop is not run.
#include <functional>

class TGauge {
 public:
  int MinValue() const { return minValue_; }
  int MaxValue() const { return maxValue_; }
  int Progress() const { return progress_; }
  // Raises EInvalidOperation for a maximum below the minimum; a new value redraws.
  void SetMaxValue(int value);
  void SetMinValue(int value);
  // Clamped to [MinValue, MaxValue]; redraws when the whole-number percentage changes.
  void SetProgress(int value);
  // (Progress - MinValue) * 100 / (MaxValue - MinValue), cut to a whole number; 0 when the range is empty.
  int PercentDone() const;

  bool Visible = false;
  // Called for every redraw; the view paints here and tests count.
  std::function<void()> OnPaint;
  int PaintCount = 0;

 private:
  void Refresh();
  int minValue_ = 0;
  int maxValue_ = 100;
  int progress_ = 0;
};
