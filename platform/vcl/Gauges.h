#pragma once
// The progress gauge: a bar with its whole-number percentage. It redraws itself at once, inside
// the setter, whenever what it shows changes, so that it moves while the message loop is not run.
#include <functional>
#include <string>

#include "platform/vcl/Controls.h"

enum TGaugeKind { gkText, gkHorizontalBar, gkVerticalBar, gkPie, gkNeedle };

class TGauge : public TControl {
 public:
  static constexpr char kClassName[] = "TGauge";
  TGauge();
  const char* ClassName() const override { return kClassName; }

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

  TGaugeKind Kind() const { return kind_; }
  bool ShowText() const { return showText_; }
  TBorderStyle BorderStyle() const { return borderStyle_; }
  // The bar's colour, and the colour of the rest. The percentage is drawn in the font's colour
  // over the bar and in the bar's colour over the rest.
  TColor ForeColor() const { return foreColor_; }
  TColor BackColor() const { return backColor_; }
  bool SetProperty(const std::string& name, const TLayoutValue& value) override;

  // Called for every redraw, after the view has painted; tests count here.
  std::function<void()> OnPaint;
  int PaintCount = 0;

 private:
  // Paints now through the view when the gauge is on a form with a window.
  void Refresh();
  int minValue_ = 0;
  int maxValue_ = 100;
  int progress_ = 0;
  TGaugeKind kind_ = gkHorizontalBar;
  bool showText_ = true;
  TBorderStyle borderStyle_ = bsSingle;
  TColor foreColor_ = clBlack;
  TColor backColor_ = clWhite;
};
