// Deliberately reads a 32-bit word at an odd address through a pointer cast.
// The cross check runs it on the strict-alignment target and expects it to
// be stopped by the processor, proving that a test run there would catch
// such a read in the library.
#include <cstdint>
#include <cstdio>

int main(int argc, char**) {
  alignas(8) unsigned char bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const volatile uint32_t* word = reinterpret_cast<const volatile uint32_t*>(bytes + argc);
  std::printf("%08x\n", static_cast<unsigned>(*word));
  return 0;
}
