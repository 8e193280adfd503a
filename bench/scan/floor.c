// The scan benchmark's floor: a plain multi-threaded walk that lists each
// folder and reads each name's status with fstatat, relative to its folder,
// and keeps nothing but two sums. What a scanner costs beyond this is its own.
//
//   floor THREADS PATH   prints "ENTRIES ALLOCATED_BYTES"
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// The path is a heap string owned by the stack entry. The worker that pops it frees it.
struct dir {
  char *path;
};

// Guards the stack, `pending` and the two totals. `pending` counts folders queued or being listed,
// so an empty stack alone does not mean the walk is over.
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t wake = PTHREAD_COND_INITIALIZER;
static struct dir *stack;
static size_t depth, room, pending;
static dev_t device;
static int64_t entries, blocks;

// Takes ownership of `path`. The caller holds the lock, except in main before the helpers exist.
static void push(char *path) {
  if (depth == room) {
    room = room ? 2 * room : 1024;
    stack = realloc(stack, room * sizeof *stack);
    if (!stack) abort();
  }
  stack[depth++].path = path;
}

static void list(char *path, int64_t *count, int64_t *sum) {
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  char buffer[64 << 10];
  size_t length = strlen(path);
  char **found = NULL;
  size_t nfound = 0, foundRoom = 0;
  for (;;) {
    long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      struct dirent64 *e = (struct dirent64 *)(buffer + at);
      // Advanced before the checks below, so that a skipped name still moves on to the next
      // record.
      at += e->d_reclen;
      const char *name = e->d_name;
      // Skips exactly "." and "..", while names such as ".a" or "..." are counted.
      if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]))) continue;
      struct stat st;
      // Names on another device are neither counted nor entered, and a symbolic link counts as
      // itself.
      if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != device) continue;
      ++*count;
      *sum += st.st_blocks;
      if (S_ISDIR(st.st_mode)) {
        size_t nameLength = strlen(name);
        // Two extra bytes for the slash and the terminator: "/a" and "bc" need 2 + 2 + 2 = 6.
        char *child = malloc(length + nameLength + 2);
        memcpy(child, path, length);
        child[length] = '/';
        memcpy(child + length + 1, name, nameLength + 1);
        if (nfound == foundRoom) {
          foundRoom = foundRoom ? 2 * foundRoom : 16;
          found = realloc(found, foundRoom * sizeof *found);
        }
        found[nfound++] = child;
      }
    }
  }
  close(fd);
  pthread_mutex_lock(&lock);
  // Pushed in reverse, so that the first one listed is popped first.
  for (size_t i = nfound; i > 0; --i) push(found[i - 1]);
  // A folder with three subfolders takes `pending` from 1 to 3 under one lock, so no waiting
  // worker sees a false zero.
  pending += nfound;
  pending -= 1;
  if (pending == 0 || nfound > 0) pthread_cond_broadcast(&wake);
  pthread_mutex_unlock(&lock);
  free(found);
}

static void *work(void *unused) {
  (void)unused;
  int64_t count = 0, sum = 0;
  pthread_mutex_lock(&lock);
  for (;;) {
    while (depth == 0 && pending > 0) pthread_cond_wait(&wake, &lock);
    // Reached with an empty stack only when `pending` is zero too, so no more folders can arrive.
    if (depth == 0) break;
    char *path = stack[--depth].path;
    pthread_mutex_unlock(&lock);
    list(path, &count, &sum);
    free(path);
    pthread_mutex_lock(&lock);
  }
  // The lock is still held from the loop. Summing locally until here keeps the counting itself
  // free of it.
  entries += count;
  blocks += sum;
  pthread_mutex_unlock(&lock);
  return NULL;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s THREADS PATH\n", argv[0]);
    return 2;
  }
  int threads = atoi(argv[1]);
  if (threads < 1) threads = 1;
  struct stat st;
  if (lstat(argv[2], &st) != 0) return 1;
  // Set before the helpers start and only read afterwards, so it needs no lock.
  device = st.st_dev;
  // The root is counted here, since list counts only the names inside a folder.
  entries = 1;
  blocks = st.st_blocks;
  push(strdup(argv[2]));
  pending = 1;
  pthread_t helpers[256];
  if (threads > 256) threads = 256;
  // Starts at 1 because the main thread is itself a worker.
  for (int i = 1; i < threads; ++i) pthread_create(&helpers[i], NULL, work, NULL);
  work(NULL);
  for (int i = 1; i < threads; ++i) pthread_join(helpers[i], NULL);
  // st_blocks counts units of 512 bytes, so 8 blocks print as 4096.
  printf("%lld %lld\n", (long long)entries, (long long)blocks * 512);
  return 0;
}
