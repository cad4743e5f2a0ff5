#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace testsupport
{
// A shared memory object name of the running test's own, removed before and after it, so that
// tests never touch the real block nor each other's. Made while the test's fixture is.
class PrivateObjectName
{
public:
    PrivateObjectName()
        : name("/HelmdeckTest-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())
    {
        // A parameterised test's name holds slashes, which an object name may not.
        std::replace(name.begin() + 1, name.end(), '/', '_');
        ::shm_unlink(name.c_str());
    }
    ~PrivateObjectName() { ::shm_unlink(name.c_str()); }
    PrivateObjectName(const PrivateObjectName&) = delete;
    PrivateObjectName& operator=(const PrivateObjectName&) = delete;

    std::string name;
};
} // namespace testsupport
