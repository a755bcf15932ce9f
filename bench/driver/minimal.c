/* A minimal program on a caller's socket: one line out on descriptor 9, then
   it waits for one byte and ends. Its peak resident memory is the floor. */
#include <unistd.h>

int main(void) {
  static const char line[] = "ready\r\n";
  char key;
  if (write(9, line, sizeof line - 1) != (ssize_t)(sizeof line - 1)) return 1;
  return read(9, &key, 1) == 1 ? 0 : 1;
}
