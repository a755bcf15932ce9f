/* What a door's start-up needs from its files, written as a careful C
   programmer would: the node files, the host tables, the caller's board name
   looked up in NAMELIST.DAT, the player's record found in PLAYERS.DAT and
   marked as inside (one positioned write), the settings and the floor list,
   then the first text line of the elevator script to the caller on descriptor
   9. Every file is read in large blocks into one buffer and names are compared
   where they lie. The marker is cleared again afterwards so that every run
   starts from the same files.

   usage: startref DATADIR HOMEDIR   (run in the node directory) */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

enum { kRecord = 240, kNameWidth = 15, kMarkerAt = 48, kBlock = 512 * kRecord };

static char buf[1 << 20];

static void fail(const char* what) {
  perror(what);
  exit(1);
}

static int open_in(const char* dir, const char* name, int flags) {
  char path[4096];
  snprintf(path, sizeof path, "%s%s", dir, name);
  int fd = open(path, flags);
  if (fd < 0) fail(path);
  return fd;
}

/* The first `size` bytes of a file at most, into buf; their count. */
static size_t head(const char* dir, const char* name, size_t size) {
  int fd = open_in(dir, name, O_RDONLY);
  ssize_t got = read(fd, buf, size);
  if (got < 0) fail(name);
  close(fd);
  return (size_t)got;
}

static void slurp(const char* dir, const char* name) {
  int fd = open_in(dir, name, O_RDONLY);
  while (read(fd, buf, sizeof buf) > 0) {
  }
  close(fd);
}

/* Trims blanks off both ends of [*s, *e). */
static void trim(const char** s, const char** e) {
  while (*s < *e && (**s == ' ' || **s == '\t')) ++*s;
  while (*e > *s && ((*e)[-1] == ' ' || (*e)[-1] == '\t')) --*e;
}

/* The player name that NAMELIST.DAT gives the board name, into out. Lines are
   taken where they lie in the buffer; a line cut by the block end is moved to
   the front before the next read. */
static void player_name(const char* data, const char* board, char* out, size_t size) {
  int fd = open_in(data, "NAMELIST.DAT", O_RDONLY);
  size_t want = strlen(board), kept = 0;
  for (;;) {
    ssize_t got = read(fd, buf + kept, sizeof buf - kept);
    if (got < 0) fail("NAMELIST.DAT");
    size_t end = kept + (size_t)got;
    const char* p = buf;
    const char* stop = buf + end;
    for (;;) {
      const char* eol = memchr(p, '\n', (size_t)(stop - p));
      if (!eol && got > 0) break;
      if (!eol) eol = stop;
      const char* e = eol > p && eol[-1] == '\r' ? eol - 1 : eol;
      const char* tilde = memchr(p, '~', (size_t)(e - p));
      if (tilde) {
        const char *ks = p, *ke = tilde;
        trim(&ks, &ke);
        if ((size_t)(ke - ks) == want && strncasecmp(ks, board, want) == 0) {
          const char *vs = tilde + 1, *ve = e;
          trim(&vs, &ve);
          size_t n = (size_t)(ve - vs) < size - 1 ? (size_t)(ve - vs) : size - 1;
          memcpy(out, vs, n);
          out[n] = 0;
          close(fd);
          return;
        }
      }
      if (eol == stop) {
        fprintf(stderr, "no name for %s\n", board);
        exit(1);
      }
      p = eol + 1;
    }
    kept = (size_t)(stop - p);
    memmove(buf, p, kept);
  }
}

/* The record number of the name in PLAYERS.DAT, scanned a block at a time. */
static long find_record(int fd, const char* name) {
  size_t want = strlen(name);
  for (long first = 0;; first += kBlock / kRecord) {
    ssize_t got = pread(fd, buf, kBlock, first * kRecord);
    if (got < kRecord) break;
    for (long i = 0; i < got / kRecord; ++i) {
      const char* rec = buf + i * kRecord;
      size_t n = kNameWidth;
      while (n > 0 && rec[n - 1] == ' ') --n;
      if (n == want && strncasecmp(rec, name, n) == 0) return first + i;
    }
  }
  fprintf(stderr, "no record for %s\n", name);
  exit(1);
}

static void set_marker(int fd, long at, char mark) {
  if (pwrite(fd, &mark, 1, at * kRecord + kMarkerAt) != 1) fail("pwrite");
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: startref DATADIR HOMEDIR\n");
    return 2;
  }
  const char* data = argv[1];
  const char* home = argv[2];
  char board[256], name[256];
  slurp("", "ZORVANE.CFG");
  slurp("", "TimeLeft.0");
  size_t n = head("", "MODEM.CFG", sizeof board - 1);
  buf[n] = 0;
  snprintf(board, sizeof board, "%.*s", (int)strcspn(buf, ",\r\n"), buf);
  slurp(data, "Stuff.Dat");
  player_name(data, board, name, sizeof name);
  int players = open_in(data, "PLAYERS.DAT", O_RDWR);
  long at = find_record(players, name);
  set_marker(players, at, '+');
  slurp(home, "QuarnIgm.Cfg");
  slurp(home, "IGMLIST.DAT");
  /* The elevator script's second line, the first after its header. */
  n = head(home, "igmlist.txt", 8192);
  buf[n] = 0;
  char* line = memchr(buf, '\n', n);
  if (!line) fail("igmlist.txt");
  ++line;
  size_t len = strcspn(line, "\r\n");
  if (line + len >= buf + n) fail("igmlist.txt");
  memcpy(line + len, "\r\n", 2);
  if (write(9, line, len + 2) != (ssize_t)(len + 2)) fail("write");
  set_marker(players, at, ' ');
  close(players);
  return 0;
}
