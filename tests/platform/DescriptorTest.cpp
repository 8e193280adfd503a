/*
 * Checks that a Descriptor closes the file it owns exactly once through moves, reset, release and
 * close. isOpen asks the kernel with F_GETFD, so the outcome doesn't rest on the wrapper's own
 * state.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/Descriptors.h"

namespace volmira::platform {
namespace {

bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

int openNull() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(DescriptorTest, ClosesExactlyOnceWhereverItIsMoved) {
  const int fd = openNull();
  ASSERT_GE(fd, 0);
  {
    Descriptor first(fd);
    Descriptor second(std::move(first));
    EXPECT_FALSE(first.valid());
    Descriptor third;
    third = std::move(second);
    EXPECT_EQ(third.get(), fd);
    EXPECT_TRUE(isOpen(fd));
  }
  EXPECT_FALSE(isOpen(fd));
}

TEST(DescriptorTest, ResetReleaseAndClose) {
  const int a = openNull();
  const int b = openNull();
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  Descriptor held(a);
  held.reset(b);  // a is closed, b held
  EXPECT_FALSE(isOpen(a));
  // release gives b up without closing it, so the next reset can hand the same open descriptor
  // back.
  EXPECT_EQ(held.release(), b);
  EXPECT_FALSE(held.valid());
  EXPECT_TRUE(isOpen(b));
  held.reset(b);
  EXPECT_EQ(held.close(), 0);
  EXPECT_FALSE(isOpen(b));
  EXPECT_EQ(held.close(), 0);  // nothing held: nothing to close
}

TEST(DescriptorTest, CloseReportsTheErrno) {
  Descriptor stale(1 << 20);  // no such descriptor
  EXPECT_EQ(stale.close(), EBADF);
  // The value is dropped even when closing fails, so it isn't closed again later.
  EXPECT_FALSE(stale.valid());
}

}  // namespace
}  // namespace volmira::platform
