// The attributes of a thread to be made with pthread_create, released when they go: both
// large-stack units (POSIX systems, and Windows through the toolchain's threads library)
// ask for a stack size this way.
#pragma once

#include <pthread.h>

#include <cstddef>

class MoxThreadAttributes {
 public:
  MoxThreadAttributes() : ready_(pthread_attr_init(&attributes_) == 0) {}
  ~MoxThreadAttributes() {
    if (ready_) pthread_attr_destroy(&attributes_);
  }
  MoxThreadAttributes(const MoxThreadAttributes&) = delete;
  MoxThreadAttributes& operator=(const MoxThreadAttributes&) = delete;

  bool SetStackSize(std::size_t bytes) {
    return ready_ && pthread_attr_setstacksize(&attributes_, bytes) == 0;
  }
  const pthread_attr_t* Get() const { return &attributes_; }

 private:
  pthread_attr_t attributes_;
  bool ready_;
};
