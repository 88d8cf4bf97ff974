// Runs one command and measures it: wall-clock time, user and system CPU
// time, and the peak resident memory of the command's process.
//
//   bench_run_measure OUT_FILE COMMAND [ARGUMENT...]
//
// The command inherits the working directory and the standard streams. When
// it has ended, one line goes to OUT_FILE:
//
//   wall=<seconds> user=<seconds> sys=<seconds> maxrss_kib=<KiB> status=<code>
//
// status is the command's exit status, or 128 + the signal number when a
// signal ended it. The wrapper exits with that same status (127 when the
// command cannot be started).
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

double seconds(const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT_FILE COMMAND [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  const char* out_name = argv[1];
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::fprintf(stderr, "%s: fork: %s\n", argv[0], std::strerror(errno));
    return 127;
  }
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[2], std::strerror(errno));
    _exit(127);
  }
  int wstatus = 0;
  rusage usage{};
  pid_t got;
  do got = wait4(pid, &wstatus, 0, &usage);
  while (got < 0 && errno == EINTR);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (got < 0) {
    std::fprintf(stderr, "%s: wait4: %s\n", argv[0], std::strerror(errno));
    return 127;
  }
  int status = 0;
  if (WIFEXITED(wstatus))
    status = WEXITSTATUS(wstatus);
  else if (WIFSIGNALED(wstatus))
    status = 128 + WTERMSIG(wstatus);

  std::FILE* out = std::fopen(out_name, "w");
  if (!out) {
    std::fprintf(stderr, "%s: %s: %s\n", argv[0], out_name, std::strerror(errno));
    return status != 0 ? status : 2;
  }
  // ru_maxrss is in KiB on Linux.
  std::fprintf(out, "wall=%.3f user=%.3f sys=%.3f maxrss_kib=%ld status=%d\n", wall, seconds(usage.ru_utime),
               seconds(usage.ru_stime), usage.ru_maxrss, status);
  std::fclose(out);
  return status;
}
