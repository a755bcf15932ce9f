/* The bare echo loop: every byte read from descriptor 9 goes straight back.
   The floor under a door's key-to-echo time on the same socket. */
#include <errno.h>
#include <unistd.h>

int main(void) {
  char buf[4096];
  for (;;) {
    ssize_t got = read(9, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 0;
    for (ssize_t sent = 0; sent < got;) {
      ssize_t n = write(9, buf + sent, (size_t)(got - sent));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return 1;
      sent += n;
    }
  }
}
