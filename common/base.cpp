#include "base.hpp"

#include <pthread.h>
#include <sys/mman.h>

#include <exception>
#include <random>

namespace Base {

namespace {

struct Default_source final : Random_source {
  std::mt19937_64 gen{0};
  // Unbiased: rejection of the top partial range.
  int int_below(int n) override {
    const uint64_t bound = static_cast<uint64_t>(n);
    const uint64_t limit = UINT64_MAX - (UINT64_MAX % bound + 1) % bound;
    uint64_t v;
    do v = gen();
    while (v > limit);
    return static_cast<int>(v % bound);
  }
  bool boolean() override { return (gen() >> 63) != 0; }
  double float_below(double x) override {
    return static_cast<double>(gen() >> 11) * 0x1.0p-53 * x;
  }
};

Default_source default_source;
Random_source* current = &default_source;

}  // namespace

void seed(int s) {
  default_source.gen.seed(static_cast<uint64_t>(static_cast<int64_t>(s)));
  current = &default_source;
}

Random_source* set_random_source(Random_source* src) {
  Random_source* old = current;
  current = src ? src : &default_source;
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
    run_job(&job);  // no room for a large stack: run here
  }
  if (stack != MAP_FAILED) munmap(stack, size);
  if (job.error) std::rethrow_exception(job.error);
}

}  // namespace Base
