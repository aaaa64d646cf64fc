// A scope that holds a mutex, when there is one.
#pragma once

#include "core/host/mutex.h"

// Holds the mutex, when there is one, while it lives.
class vcMutexHold {
public:
    explicit vcMutexHold(vcMutex* mutex) : mutex_(mutex) {
        if (mutex_) LockMutex(mutex_);
    }
    ~vcMutexHold() {
        if (mutex_) UnlockMutex(mutex_);
    }
    vcMutexHold(const vcMutexHold&) = delete;
    vcMutexHold& operator=(const vcMutexHold&) = delete;

private:
    vcMutex* mutex_;
};
