#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

InstanceLock::InstanceLock(int fd) : fd_(fd) { }

InstanceLock::~InstanceLock()
{
    flock(fd_, LOCK_UN);
    close(fd_);
}

std::unique_ptr<InstanceLock> InstanceLock::TryAcquire(const std::filesystem::path& lockFile)
{
    int fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

}
