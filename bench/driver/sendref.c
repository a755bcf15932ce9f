/* The floor under a door's long output: a C sender of the same bytes. It
   sends a file to the caller on descriptor 9 in large writes; given a key, it
   first waits on the line for those bytes, as a door waits at its prompt.

   usage: sendref FILE [KEY] */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static char buf[1 << 20];

static int send_all(const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(9, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return -1;
    p += w;
    n -= (size_t)w;
  }
  return 0;
}

/* Reads the line until `key` has arrived; -1 when it closes first. */
static int wait_for(const char* key) {
  size_t want = strlen(key), have = 0;
  char got[256];
  while (have < want) {
    ssize_t r = read(9, got, sizeof got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return -1;
    for (ssize_t i = 0; i < r && have < want; ++i) have = got[i] == key[have] ? have + 1 : 0;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: sendref FILE [KEY]\n");
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    perror(argv[1]);
    return 1;
  }
  if (argc == 3 && (send_all("ready\r\n", 7) != 0 || wait_for(argv[2]) != 0)) return 1;
  for (;;) {
    ssize_t r = read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return 1;
    if (r == 0) return 0;
    if (send_all(buf, (size_t)r) != 0) return 1;
  }
}
