/*
 * Implements the runtime half of Base. A single `current` pointer, set by seed and
 * set_random_source, routes every random_int, random_bool and random_float draw to either the
 * built-in Mersenne twister or an installed source. with_big_stack maps a large stack and runs the
 * job on a thread that uses it, carrying any exception back through Job. The control-file finders
 * move the process between directories and always return it to the starting one.
 */
#include "base.hpp"

#include <dirent.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <exception>
#include <random>

#include "pcre.hpp"

namespace Base {

namespace {

struct Default_source final : Random_source {
  std::mt19937_64 gen{0};
  // Unbiased: rejection of the top partial range.
  int int_below(int n) override {
    const uint64_t bound = static_cast<uint64_t>(n);
    // Rejects the top partial block so that limit + 1 is a multiple of bound. For bound 3,
    // UINT64_MAX % 3 is 0, so limit is UINT64_MAX - 1 and 2^64 - 1 values remain. For bound 4 the
    // expression gives limit UINT64_MAX, so nothing is rejected.
    const uint64_t limit = UINT64_MAX - (UINT64_MAX % bound + 1) % bound;
    uint64_t v;
    do v = gen();
    while (v > limit);
    return static_cast<int>(v % bound);
  }
  bool boolean() override { return (gen() >> 63) != 0; }
  double float_below(double x) override {
    // The top 53 bits scaled by 2^-53 give a fraction in [0, 1), which is then multiplied by x.
    return static_cast<double>(gen() >> 11) * 0x1.0p-53 * x;
  }
};

Default_source default_source;
Random_source* current = &default_source;

}  // namespace

void seed(int s) {
  // Goes through int64_t so that a negative s is sign-extended: -1 seeds with all 64 bits set.
  default_source.gen.seed(static_cast<uint64_t>(static_cast<int64_t>(s)));
  current = &default_source;
}

Random_source* set_random_source(Random_source* src) {
  Random_source* old = current;
  current = src ? src : &default_source;
  // The default source is reported as nullptr, so passing the returned value back to
  // set_random_source restores whichever source was installed before.
  return old == &default_source ? nullptr : old;
}

int random_int(int n) {
  if (n <= 0) throw Invalid_argument("Random.int");
  return current->int_below(n);
}
bool random_bool() { return current->boolean(); }
double random_float(double x) { return current->float_below(x); }

namespace {
struct Job {
  const std::function<void()>* f;
  std::exception_ptr error;
};
void* run_job(void* p) {
  auto* job = static_cast<Job*>(p);
  try {
    (*job->f)();
  } catch (...) {
    job->error = std::current_exception();
  }
  return nullptr;
}
}  // namespace

void with_big_stack(const std::function<void()>& f) {
  // Reserve address space only; pages are committed as the stack grows.
  size_t size = size_t(1) << 36;  // 64 GiB
  void* stack = MAP_FAILED;
  // Halves the request from 64 GiB until mmap succeeds, stopping below 64 MiB.
  while (size >= (size_t(1) << 26)) {
    stack = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                 -1, 0);
    if (stack != MAP_FAILED) break;
    size >>= 1;
  }
  Job job{&f, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_t th;
  bool ok = stack != MAP_FAILED && pthread_attr_setstack(&attr, stack, size) == 0 &&
            pthread_create(&th, &attr, run_job, &job) == 0;
  pthread_attr_destroy(&attr);
  if (ok) {
    pthread_join(th, nullptr);
  } else {
    // The job records its own exception here too, so both paths rethrow it the same way below.
    run_job(&job);  // no room for a large stack: run here
  }
  // Unmapped only after pthread_join, because the thread runs on this memory.
  if (stack != MAP_FAILED) munmap(stack, size);
  if (job.error) std::rethrow_exception(job.error);
}

double float_arr_avg(const std::vector<double>& a) {
  double sum = 0.0;
  for (double x : a) sum += x;
  return sum / static_cast<double>(a.size());
}

void make_cdf(std::vector<double>& w) {
  // Checked before w[0] is touched.
  if (w.empty()) Failures::index_out_of_bounds();
  double total = 0.0;
  for (double x : w) total += x;
  w[0] = w[0] / total;
  // Running sum: w {1, 3} has total 4 and becomes {0.25, 1.0}.
  for (size_t i = 1; i < w.size(); ++i) w[i] = w[i - 1] + w[i] / total;
}

std::string time_string_at(int64_t t) {
  char buf[32];
  // At t = 1136295277 this gives "00000005".
  std::snprintf(buf, sizeof buf, "%08" PRId64, t - INT64_C(1136295272));
  return buf;
}

std::string time_string() { return time_string_at(static_cast<int64_t>(std::time(nullptr))); }

namespace {

std::string current_dir() {
  std::vector<char> buf(4096);
  // On ERANGE the buffer is doubled and the call retried; any other errno fails.
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) Failures::sys_error("getcwd", errno);
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

void change_dir(const std::string& d) {
  if (chdir(d.c_str()) != 0) Failures::sys_error(d, errno);
}

}  // namespace

std::vector<std::string> find_ctls() {
  static const Pcre::Regex ctl_name("\\.ctl$");
  const std::string cwd = current_dir();
  DIR* d = opendir(cwd.c_str());
  if (d == nullptr) Failures::sys_error(cwd, errno);
  std::vector<std::string> names;
  for (;;) {
    // Cleared so that a null from readdir can tell the end of the listing (errno 0) from an error.
    errno = 0;
    const dirent* e = readdir(d);
    if (e == nullptr) {
      const int err = errno;
      closedir(d);
      if (err != 0) Failures::sys_error(cwd, err);
      break;
    }
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (ctl_name.matches(name)) names.push_back(cwd + "/" + name);
  }
  return names;
}

std::vector<std::string> find_all_ctls(const std::vector<std::string>& dirs) {
  const std::string start = current_dir();
  std::vector<std::string> all;
  try {
    for (const auto& dir : dirs) {
      change_dir(dir);
      for (auto& f : find_ctls()) all.push_back(std::move(f));
      // Returns to the start before the next entry, so each dir is resolved from the starting
      // directory.
      change_dir(start);
    }
  } catch (...) {
    // Leave the process where it started even when the search fails.
    (void)chdir(start.c_str());
    throw;
  }
  return all;
}

}  // namespace Base
