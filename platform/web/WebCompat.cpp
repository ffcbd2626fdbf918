// What the browser's C library lacks, in the forms the shared code expects.
#include "platform/web/WebCompat.h"

#include <errno.h>
#include <pthread.h>

#include <cstdlib>

extern "C" int renameat2(int, const char*, int, const char*, unsigned) {
    errno = ENOSYS;
    return -1;
}

// A page has no threads. The few jobs the game hands to a thread (writing a backup
// set) are short file work, so here a thread runs to its end where it is started
// and joining it returns at once.
namespace {
struct Finished {
    void* result;
};
}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t*, void* (*start)(void*), void* arg) {
    auto* f = new Finished{start(arg)};
    *thread = reinterpret_cast<pthread_t>(f);
    return 0;
}

extern "C" int pthread_join(pthread_t thread, void** result) {
    auto* f = reinterpret_cast<Finished*>(thread);
    if (!f) return EINVAL;
    if (result) *result = f->result;
    delete f;
    return 0;
}

extern "C" int pthread_detach(pthread_t thread) {
    delete reinterpret_cast<Finished*>(thread);
    return 0;
}
