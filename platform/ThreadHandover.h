#pragma once

#include <QMetaObject>
#include <QObject>

#include <future>
#include <mutex>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define PV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PV_THREAD_SANITIZER 1
#endif
#endif

// How a worker hands work to another thread's event loop (mostly the user-interface thread).
// Qt passes the posted function over under its own event-queue lock, which ThreadSanitizer cannot
// see; in a ThreadSanitizer build the hand-over also goes through a lock it does see, so that what
// the poster wrote before posting counts as seen by the posted function and nothing else does.
// In every other build it is the plain queued call.
namespace platform {

#ifdef PV_THREAD_SANITIZER
// Held while a function is posted (its copy in Qt's queue is made then) and taken for a moment
// before the posted function runs or is thrown away.
std::recursive_mutex& HandoverLock();

template <typename Fn> class HandedOver {
public:
    explicit HandedOver(Fn fn) : m_fn(std::move(fn)) {}
    // Taken before anything of the posted copy is touched, also when it is thrown away unrun (the
    // lock is recursive: the poster's own copies go while it holds it).
    ~HandedOver() { Receive(); }
    HandedOver(HandedOver&&) = default;
    HandedOver(const HandedOver&) = default;
    HandedOver& operator=(const HandedOver&) = delete;
    void operator()() {
        Receive();
        m_fn();
    }

private:
    static void Receive() { std::lock_guard lock(HandoverLock()); }
    Fn m_fn;
};
#endif

// Runs fn later on receiver's thread, from its event loop; fn sees everything the caller did
// before this call. Nothing runs when receiver is gone by then.
template <typename Fn> void PostTo(QObject* receiver, Fn&& fn) {
#ifdef PV_THREAD_SANITIZER
    std::lock_guard lock(HandoverLock());
    QMetaObject::invokeMethod(receiver, HandedOver<std::decay_t<Fn>>(std::forward<Fn>(fn)),
                              Qt::QueuedConnection);
#else
    QMetaObject::invokeMethod(receiver, std::forward<Fn>(fn), Qt::QueuedConnection);
#endif
}

// Runs fn on receiver's thread and waits for its result. The caller must be on another thread
// whose event loop the receiver's thread never waits for.
template <typename Fn> std::invoke_result_t<Fn&> RunAndWait(QObject* receiver, Fn&& fn) {
    using Result = std::invoke_result_t<Fn&>;
    // A promise rather than a blocking connection: the hand-back is a lock the thread checker sees.
    std::promise<Result> answered;
    std::future<Result> answer = answered.get_future();
    PostTo(receiver, [&answered, &fn] {
        if constexpr (std::is_void_v<Result>) {
            fn();
            answered.set_value();
        } else {
            answered.set_value(fn());
        }
    });
    return answer.get();
}

} // namespace platform
