/* What a door's start-up needs from its files, written plainly: the node
   files, the host tables, the caller's board name looked up in NAMELIST.DAT,
   the player's record found in PLAYERS.DAT and marked as inside (one
   positioned write), the settings and the floor list, then the first text line
   of the elevator script to the caller on descriptor 9. The marker is cleared
   again afterwards so that every run starts from the same files.

   usage: startref DATADIR HOMEDIR   (run in the node directory) */
#include <ctype.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kRecord = 240, kNameWidth = 15, kMarkerAt = 48 };

static void slurp(const char* dir, const char* name) {
  char path[4096], buf[65536];
  snprintf(path, sizeof path, "%s%s", dir, name);
  FILE* f = fopen(path, "rb");
  if (!f) {
    perror(path);
    exit(1);
  }
  while (fread(buf, 1, sizeof buf, f) > 0) {
  }
  fclose(f);
}

static void upper(char* s) {
  for (; *s; ++s) *s = (char)toupper((unsigned char)*s);
}

static void chomp(char* s) { s[strcspn(s, "\r\n")] = 0; }

/* The player name that NAMELIST.DAT gives the board name, upper-cased. */
static void player_name(const char* data, const char* board, char* out, size_t size) {
  char path[4096], line[512], want[256];
  snprintf(path, sizeof path, "%sNAMELIST.DAT", data);
  snprintf(want, sizeof want, "%s", board);
  upper(want);
  FILE* f = fopen(path, "rb");
  if (!f) {
    perror(path);
    exit(1);
  }
  while (fgets(line, sizeof line, f)) {
    chomp(line);
    char* tilde = strchr(line, '~');
    if (!tilde) continue;
    *tilde = 0;
    upper(line);
    if (strcmp(line, want) == 0) {
      snprintf(out, size, "%s", tilde + 1);
      upper(out);
      fclose(f);
      return;
    }
  }
  fprintf(stderr, "no name for %s\n", board);
  exit(1);
}

static void set_marker(int fd, long at, char mark) {
  if (pwrite(fd, &mark, 1, at * kRecord + kMarkerAt) != 1) {
    perror("pwrite");
    exit(1);
  }
}

/* The record number of the name in PLAYERS.DAT, opened read-write on *fd. */
static long find_record(const char* data, const char* name, int* fd) {
  char path[4096], rec[kRecord], col[kNameWidth + 1];
  snprintf(path, sizeof path, "%sPLAYERS.DAT", data);
  FILE* f = fopen(path, "r+b");
  if (!f) {
    perror(path);
    exit(1);
  }
  for (long at = 0; fread(rec, 1, kRecord, f) == kRecord; ++at) {
    memcpy(col, rec, kNameWidth);
    col[kNameWidth] = 0;
    for (int i = kNameWidth - 1; i >= 0 && col[i] == ' '; --i) col[i] = 0;
    upper(col);
    if (strcmp(col, name) == 0) {
      *fd = dup(fileno(f));
      fclose(f);
      return at;
    }
  }
  fprintf(stderr, "no record for %s\n", name);
  exit(1);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: startref DATADIR HOMEDIR\n");
    return 2;
  }
  const char* data = argv[1];
  const char* home = argv[2];
  char board[256], name[256], line[4096];
  slurp("", "ZORVANE.CFG");
  slurp("", "TimeLeft.0");
  FILE* modem = fopen("MODEM.CFG", "rb");
  if (!modem || !fgets(board, sizeof board, modem)) {
    perror("MODEM.CFG");
    return 1;
  }
  fclose(modem);
  board[strcspn(board, ",\r\n")] = 0;
  slurp(data, "Stuff.Dat");
  player_name(data, board, name, sizeof name);
  int players = -1;
  long at = find_record(data, name, &players);
  set_marker(players, at, '+');
  slurp(home, "QuarnIgm.Cfg");
  slurp(home, "IGMLIST.DAT");
  snprintf(line, sizeof line, "%sigmlist.txt", home);
  FILE* script = fopen(line, "rb");
  if (!script || !fgets(line, sizeof line, script) || !fgets(line, sizeof line, script)) {
    perror("igmlist.txt");
    return 1;
  }
  fclose(script);
  chomp(line);
  strcat(line, "\r\n");
  if (write(9, line, strlen(line)) != (ssize_t)strlen(line)) {
    perror("write");
    return 1;
  }
  set_marker(players, at, ' ');
  close(players);
  return 0;
}
