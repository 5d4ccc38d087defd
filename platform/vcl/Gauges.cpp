#include "platform/vcl/Gauges.h"

#include "platform/Errors.h"

void TGauge::SetMaxValue(int value) {
  if (value == maxValue_) return;
  if (value < minValue_) throw EInvalidOperation(Format("Value must be between %d and %d", minValue_ + 1, 0x7FFFFFFF));
  maxValue_ = value;
  if (progress_ > maxValue_) progress_ = maxValue_;
  Refresh();
}

void TGauge::SetMinValue(int value) {
  if (value == minValue_) return;
  if (value > maxValue_) throw EInvalidOperation(Format("Value must be between %d and %d", -0x7FFFFFFF - 1, maxValue_ - 1));
  minValue_ = value;
  if (progress_ < minValue_) progress_ = minValue_;
  Refresh();
}

void TGauge::SetProgress(int value) {
  const int before = PercentDone();
  if (value < minValue_) value = minValue_;
  if (value > maxValue_) value = maxValue_;
  if (value == progress_) return;
  progress_ = value;
  if (PercentDone() != before) Refresh();
}

int TGauge::PercentDone() const {
  const long long range = (long long)maxValue_ - minValue_;
  if (range == 0) return 0;
  return int(((long long)progress_ - minValue_) * 100 / range);
}

void TGauge::Refresh() {
  ++PaintCount;
  if (OnPaint) OnPaint();
}
