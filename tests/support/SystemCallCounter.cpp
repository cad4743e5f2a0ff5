/*
 * Stands in for the C library's write, open and lock functions at link time and tallies the calls
 * in counters that belong to the calling thread. The linker sends a call to, say, write to
 * __wrap_write, which raises a counter and passes the same arguments on to __real_write, the
 * library's own function. Mutexes, read-write locks and semaphores are first tried without
 * waiting, so that an acquisition that had to wait can be told from one that did not. A
 * measurement is the difference of two onThisThread snapshots, both taken on the thread that runs
 * the measured code.
 */
#include "support/SystemCallCounter.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

// Each wrapped function counts on the calling thread and forwards to the C library.
namespace
{
// One set of counters per thread, zero when the thread starts. Only the owning thread touches it,
// so plain increments need neither atomics nor a lock, and counting a lock never takes another.
thread_local system_call_counter::Counts threadCounts;
}

namespace system_call_counter
{
// Returns a copy, so a snapshot stays as it was while later calls raise the counters;
// ScopedThreadCount relies on this when it subtracts its start.
Counts onThisThread() noexcept
{
    return threadCounts;
}
} // namespace system_call_counter

// C linkage keeps the names unmangled: the linker's wrap option looks for exactly __wrap_ and
// __real_ before the function's plain name. A __real_ function is only declared here, as the
// linker binds it to the library's function.
extern "C"
{
    ssize_t __real_write(int fd, const void* data, size_t size);
    ssize_t __real_writev(int fd, const struct iovec* parts, int count);
    ssize_t __real_pwrite64(int fd, const void* data, size_t size, off_t offset);
    size_t __real_fwrite(const void* data, size_t size, size_t count, FILE* stream);
    ssize_t __real_send(int fd, const void* data, size_t size, int flags);
    ssize_t __real_sendto(int fd, const void* data, size_t size, int flags, const struct sockaddr* to,
                          socklen_t length);
    ssize_t __real_sendmsg(int fd, const struct msghdr* message, int flags);
    int __real_ioctl(int fd, unsigned long request, void* argument);
    int __real_fsync(int fd);
    int __real_fdatasync(int fd);
    int __real_open(const char* path, int flags, ...);
    int __real_open64(const char* path, int flags, ...);
    int __real_openat(int dir, const char* path, int flags, ...);
    FILE* __real_fopen(const char* path, const char* mode);
    int __real_pthread_mutex_lock(pthread_mutex_t* mutex);
    int __real_pthread_mutex_timedlock(pthread_mutex_t* mutex, const struct timespec* until);
    int __real_pthread_rwlock_rdlock(pthread_rwlock_t* lock);
    int __real_pthread_rwlock_wrlock(pthread_rwlock_t* lock);
    int __real_pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex);
    int __real_pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex,
                                      const struct timespec* until);
    int __real_sem_wait(sem_t* semaphore);
    int __real_sem_post(sem_t* semaphore);
    int __real_pthread_mutex_trylock(pthread_mutex_t* mutex);
    int __real_pthread_rwlock_tryrdlock(pthread_rwlock_t* lock);
    int __real_pthread_rwlock_trywrlock(pthread_rwlock_t* lock);
    int __real_pthread_spin_lock(pthread_spinlock_t* lock);
    int __real_pthread_spin_trylock(pthread_spinlock_t* lock);

    // Try-locks never wait, but a real-time thread takes none either: each one can fail and leave
    // work undone, and a held lock is a shared cache line. Spin locks wait by spinning.
    int __wrap_pthread_mutex_trylock(pthread_mutex_t* mutex)
    {
        ++threadCounts.tryLocks;
        return __real_pthread_mutex_trylock(mutex);
    }

    int __wrap_pthread_rwlock_tryrdlock(pthread_rwlock_t* lock)
    {
        ++threadCounts.tryLocks;
        return __real_pthread_rwlock_tryrdlock(lock);
    }

    int __wrap_pthread_rwlock_trywrlock(pthread_rwlock_t* lock)
    {
        ++threadCounts.tryLocks;
        return __real_pthread_rwlock_trywrlock(lock);
    }

    // Both spin lock calls count under spinLocks, the try included, and not under tryLocks.
    // Counts::anyLocks adds the two fields, so a call that raised both would be counted twice.
    int __wrap_pthread_spin_lock(pthread_spinlock_t* lock)
    {
        ++threadCounts.spinLocks;
        return __real_pthread_spin_lock(lock);
    }

    int __wrap_pthread_spin_trylock(pthread_spinlock_t* lock)
    {
        ++threadCounts.spinLocks;
        return __real_pthread_spin_trylock(lock);
    }

    // The count goes up before the call is forwarded, so a write that fails or transfers nothing
    // still counts. The result comes back unchanged.
    ssize_t __wrap_write(int fd, const void* data, size_t size)
    {
        ++threadCounts.writes;
        return __real_write(fd, data, size);
    }

    ssize_t __wrap_writev(int fd, const struct iovec* parts, int count)
    {
        ++threadCounts.writes;
        return __real_writev(fd, parts, count);
    }

    ssize_t __wrap_pwrite64(int fd, const void* data, size_t size, off_t offset)
    {
        ++threadCounts.writes;
        return __real_pwrite64(fd, data, size, offset);
    }

    // Counts one per call, whatever the size, even when the data only reaches the stream's buffer.
    // A write the C library makes later to flush that buffer happens inside the library and is not
    // added.
    size_t __wrap_fwrite(const void* data, size_t size, size_t count, FILE* stream)
    {
        ++threadCounts.writes;
        return __real_fwrite(data, size, count, stream);
    }

    ssize_t __wrap_send(int fd, const void* data, size_t size, int flags)
    {
        ++threadCounts.writes;
        return __real_send(fd, data, size, flags);
    }

    ssize_t __wrap_sendto(int fd, const void* data, size_t size, int flags, const struct sockaddr* to,
                          socklen_t length)
    {
        ++threadCounts.writes;
        return __real_sendto(fd, data, size, flags, to, length);
    }

    ssize_t __wrap_sendmsg(int fd, const struct msghdr* message, int flags)
    {
        ++threadCounts.writes;
        return __real_sendmsg(fd, message, flags);
    }

    // Every request counts as a write, also one that only reads a device's state, since each is a
    // system call. The C prototype is variadic; here the one optional argument is taken and
    // forwarded as a pointer.
    int __wrap_ioctl(int fd, unsigned long request, void* argument)
    {
        ++threadCounts.writes;
        return __real_ioctl(fd, request, argument);
    }

    int __wrap_fsync(int fd)
    {
        ++threadCounts.writes;
        return __real_fsync(fd);
    }

    int __wrap_fdatasync(int fd)
    {
        ++threadCounts.writes;
        return __real_fdatasync(fd);
    }

    static mode_t modeArgument(int flags, va_list arguments)
    {
        return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
    }

    int __wrap_open(const char* path, int flags, ...)
    {
        ++threadCounts.opens;
        va_list arguments;
        va_start(arguments, flags);
        const auto mode = modeArgument(flags, arguments);
        va_end(arguments);
        // A variadic call cannot be forwarded as it came, so the mode is always passed explicitly.
        // It is 0 when the flags call for none, and open then ignores it.
        return __real_open(path, flags, mode);
    }

    // Wrapped beside open because glibc has both names, and with 64-bit file offsets selected its
    // headers can turn a call to open into open64.
    int __wrap_open64(const char* path, int flags, ...)
    {
        ++threadCounts.opens;
        va_list arguments;
        va_start(arguments, flags);
        const auto mode = modeArgument(flags, arguments);
        va_end(arguments);
        return __real_open64(path, flags, mode);
    }

    int __wrap_openat(int dir, const char* path, int flags, ...)
    {
        ++threadCounts.opens;
        va_list arguments;
        va_start(arguments, flags);
        const auto mode = modeArgument(flags, arguments);
        va_end(arguments);
        return __real_openat(dir, path, flags, mode);
    }

    FILE* __wrap_fopen(const char* path, const char* mode)
    {
        ++threadCounts.opens;
        return __real_fopen(path, mode);
    }

    // An uncontended lock raises blockingLocks alone; one that finds the mutex held raises
    // blockingLocks and lockWaits by 1 each. The try goes to the __real_ function, as the wrapped
    // one would also raise tryLocks and make anyLocks report 2 for a single lock.
    int __wrap_pthread_mutex_lock(pthread_mutex_t* mutex)
    {
        ++threadCounts.blockingLocks;
        if (__real_pthread_mutex_trylock(mutex) == 0)
            return 0;
        ++threadCounts.lockWaits;
        return __real_pthread_mutex_lock(mutex);
    }

    // The deadline matters only once the try has failed. A call that then times out has still
    // waited, so it stays in lockWaits although it returns without the mutex.
    int __wrap_pthread_mutex_timedlock(pthread_mutex_t* mutex, const struct timespec* until)
    {
        ++threadCounts.blockingLocks;
        if (__real_pthread_mutex_trylock(mutex) == 0)
            return 0;
        ++threadCounts.lockWaits;
        return __real_pthread_mutex_timedlock(mutex, until);
    }

    int __wrap_pthread_rwlock_rdlock(pthread_rwlock_t* lock)
    {
        ++threadCounts.blockingLocks;
        if (__real_pthread_rwlock_tryrdlock(lock) == 0)
            return 0;
        ++threadCounts.lockWaits;
        return __real_pthread_rwlock_rdlock(lock);
    }

    int __wrap_pthread_rwlock_wrlock(pthread_rwlock_t* lock)
    {
        ++threadCounts.blockingLocks;
        if (__real_pthread_rwlock_trywrlock(lock) == 0)
            return 0;
        ++threadCounts.lockWaits;
        return __real_pthread_rwlock_wrlock(lock);
    }

    // A condition wait has no form that can be tried first: it gives up the mutex and blocks, so
    // it counts as a lock and as a wait each time. The mutex is taken again inside the C library,
    // which adds nothing to the counts.
    int __wrap_pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        ++threadCounts.blockingLocks;
        ++threadCounts.lockWaits;
        return __real_pthread_cond_wait(condition, mutex);
    }

    int __wrap_pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex,
                                      const struct timespec* until)
    {
        ++threadCounts.blockingLocks;
        ++threadCounts.lockWaits;
        return __real_pthread_cond_timedwait(condition, mutex, until);
    }

    int __wrap_sem_wait(sem_t* semaphore)
    {
        ++threadCounts.blockingLocks;
        // A semaphore above zero is taken here at once and counts as no wait.
        if (sem_trywait(semaphore) == 0)
            return 0;
        ++threadCounts.lockWaits;
        return __real_sem_wait(semaphore);
    }

    // Kept out of the lock counts: a post never blocks the caller, but it may enter the kernel to
    // wake a waiter.
    int __wrap_sem_post(sem_t* semaphore)
    {
        ++threadCounts.wakeUps;
        return __real_sem_post(semaphore);
    }
}
