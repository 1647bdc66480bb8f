// A child process that holds a classic fcntl lock on byte 0 of a file, as
// tossers lock message bases, until released.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace testsupport {

class LockHolder {
  public:
    explicit LockHolder(const std::filesystem::path& p) {
        int go[2], done[2];
        EXPECT_EQ(::pipe(go), 0);
        EXPECT_EQ(::pipe(done), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            int fd = ::open(p.c_str(), O_RDWR);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            fl.l_start = 0;
            fl.l_len = 1;
            char c = ::fcntl(fd, F_SETLK, &fl) == 0 ? 'y' : 'n';
            (void)!::write(go[1], &c, 1);
            (void)!::read(done[0], &c, 1);
            ::_exit(0);
        }
        char c = 0;
        EXPECT_EQ(::read(go[0], &c, 1), 1);
        got_ = c == 'y';
        release_fd_ = done[1];
        ::close(go[0]);
        ::close(go[1]);
        ::close(done[0]);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    ~LockHolder() { release(); }

    // Whether the child got the lock.
    bool got() const { return got_; }

    void release() {
        if (pid_ <= 0) return;
        char c = 'x';
        (void)!::write(release_fd_, &c, 1);
        ::close(release_fd_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int release_fd_ = -1;
    bool got_ = false;
};

}  // namespace testsupport
