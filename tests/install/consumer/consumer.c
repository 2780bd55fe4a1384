/* A host program as a user of the installed library writes it: loads the
 * model named on the command line, recognizes a cross (十) and prints the
 * candidates as hex codes, best first. Exit 0 only when the model loaded
 * and there was a candidate. */
#include <orvo.h>
#include <stdio.h>

int main(int argc, char** argv) {
  static const OrvoInkPoint cross[] = {
      {100, 200}, {150, 201}, {200, 202}, {250, 201}, {300, 200}, {-1, 0},
      {200, 100}, {201, 160}, {200, 220}, {200, 300}, {199, 380}, {-1, 0}, {-1, -1}};
  uint16_t codes[11];
  int n, i;
  if (argc != 2 || OrvoInitCharacterRecognition(argv[1], kModelFile) != 1) {
    fprintf(stderr, "consumer: cannot load the model\n");
    return 1;
  }
  n = OrvoCharacterRecognize(cross, codes, kRangeAll);
  for (i = 0; i < n; ++i) printf("%04X%s", codes[i], i + 1 < n ? " " : "\n");
  OrvoExitCharacterRecognition();
  return n > 0 ? 0 : 1;
}
