/*
 * Keeps a progress value inside a range and repaints at once, from within the setter. The range
 * setters check the new bound against the other one, pull the progress back inside and call
 * Refresh. SetProgress repaints only when PercentDone gives a new whole number. Layout values go
 * through the same setters, so their order counts: a Progress of 150 read before a MaxValue of 200
 * is cut to the default maximum of 100.
 */
#include "platform/vcl/Gauges.h"

#include "platform/Errors.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Layout.h"
#include "platform/vcl/View.h"

TGauge::TGauge() {
  SetBounds(0, 0, 100, 100);
  SetParentColorDefault(true);
}

void TGauge::SetMaxValue(int value) {
  if (value == maxValue_) return;
  if (value < minValue_) throw EInvalidOperation(Format("Value must be between %lld and %d", minValue_ + 1LL, 0x7FFFFFFF));
  maxValue_ = value;
  if (progress_ > maxValue_) progress_ = maxValue_;
  Refresh();
}

void TGauge::SetMinValue(int value) {
  if (value == minValue_) return;
  if (value > maxValue_) throw EInvalidOperation(Format("Value must be between %d and %lld", -0x7FFFFFFF - 1, maxValue_ - 1LL));
  minValue_ = value;
  if (progress_ < minValue_) progress_ = minValue_;
  Refresh();
}

void TGauge::SetProgress(int value) {
  // Taken before progress_ changes, for the comparison below. In a range of 0 to 300, going from
  // 200 to 201 moves 66 to 67 and repaints; going from 201 to 202 stores the value silently.
  const int before = PercentDone();
  if (value < minValue_) value = minValue_;
  if (value > maxValue_) value = maxValue_;
  if (value == progress_) return;
  progress_ = value;
  if (PercentDone() != before) Refresh();
}

int TGauge::PercentDone() const {
  // Widened first, because the distance between two int bounds, and the product with 100, can
  // exceed an int.
  const long long range = (long long)maxValue_ - minValue_;
  if (range == 0) return 0;
  return int(((long long)progress_ - minValue_) * 100 / range);
}

bool TGauge::SetProperty(const std::string& name, const TLayoutValue& value) {
  if (name == "MinValue") SetMinValue(value.AsInteger());
  else if (name == "MaxValue") SetMaxValue(value.AsInteger());
  else if (name == "Progress") SetProgress(value.AsInteger());
  else if (name == "Kind")
    kind_ = value.AsEnum<TGaugeKind>({{"gkText", gkText}, {"gkHorizontalBar", gkHorizontalBar}, {"gkVerticalBar", gkVerticalBar},
                                      {"gkPie", gkPie}, {"gkNeedle", gkNeedle}});
  else if (name == "ShowText") showText_ = value.AsBoolean();
  else if (name == "BorderStyle") borderStyle_ = value.AsEnum<TBorderStyle>({{"bsNone", bsNone}, {"bsSingle", bsSingle}});
  else if (name == "ForeColor") foreColor_ = value.AsColor();
  else if (name == "BackColor") backColor_ = value.AsColor();
  else return TControl::SetProperty(name, value);
  Changed();
  return true;
}

void TGauge::Refresh() {
  ++PaintCount;
  TForm* form = Form();
  if (form && form->HasWindow())
    if (ViewBackend* view = View()) view->RedrawNow(*this);
  if (OnPaint) OnPaint();
}
