// Deliberately uses floating point: the cross check compiles this file with
// the library's soft-float flags and expects the floating-point routine scan
// to find its helper calls, proving the scan would catch such use in the
// library.
int ProbeScale(int value, int numerator) {
  float ratio = static_cast<float>(numerator) / 3.0f;
  double scaled = static_cast<double>(value) * ratio;
  return static_cast<int>(scaled + 0.5);
}
