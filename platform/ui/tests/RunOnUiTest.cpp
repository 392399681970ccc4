/*
 * Sends callables through platform::runOnUi, first from the GUI thread and then from a worker, and
 * checks where they ran and that an exception reaches the worker.
 */
#include "platform/RunOnUi.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

// Keeps the GUI thread's event loop turning until `done` is set.
template <typename Done> void PumpUntil(Done done)
{
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(RunOnUi, DirectOnTheGuiThread)
{
    bool ran = false;
    platform::runOnUi([&] { ran = platform::onUiThread(); });
    EXPECT_TRUE(ran);
}

TEST(RunOnUi, WorkerWaitsForTheGuiThreadAndSeesItsExceptions)
{
    // Atomic because the GUI thread polls it while the worker runs; ranOn and caught are plain and
    // read after the join.
    std::atomic<bool> finished { false };
    QThread* ranOn = nullptr;
    bool caught = false;
    std::thread worker([&] {
        EXPECT_FALSE(platform::onUiThread());
        platform::runOnUi([&] { ranOn = QThread::currentThread(); });
        try {
            platform::runOnUi([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
        finished = true;
    });
    // Pumping must come before join: joining first would block the GUI thread that the worker's
    // calls wait for.
    PumpUntil([&] { return finished.load(); });
    worker.join();
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
    EXPECT_TRUE(caught);
}

}
