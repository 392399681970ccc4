// The scanner list gathered off the calling thread: the first answer never
// waits for the listing, the full list arrives once through the event loop,
// and a listing that outlasts its bound or its loader changes nothing.

#include "ScriptedSourceManager.h"

#include "scanner/ScannerListLoader.h"

#include <gtest/gtest.h>

#include <thread>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace {

using namespace std::chrono_literals;

// A listing that takes as long as the test wants: it answers once opened.
class GatedListing {
public:
    explicit GatedListing(std::vector<DetectedScanner> answer) : state_(std::make_shared<State>())
    {
        state_->answer = std::move(answer);
    }

    ScannerListLoader::Listing Listing() const
    {
        return [state = state_] {
            std::unique_lock lock(state->mutex);
            ++state->calls;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->open; });
            ++state->answered;
            state->changed.notify_all();
            return state->answer;
        };
    }

    void Open()
    {
        std::lock_guard lock(state_->mutex);
        state_->open = true;
        state_->changed.notify_all();
    }

    int Answered() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->answered;
    }

    // Waits until `count` listings have returned their answer.
    bool AwaitAnswered(int count)
    {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, 30s, [&] { return state_->answered >= count; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int calls = 0;
        int answered = 0;
        std::vector<DetectedScanner> answer;
    };
    std::shared_ptr<State> state_;
};

DetectedScanner SaneScanner()
{
    DetectedScanner entry;
    entry.displayName = "Flatbed 3200";
    entry.scannerFile = "Flatbed 3200";
    entry.twainProductName = "Flatbed 3200";
    entry.id = -2;
    return entry;
}

// Runs the event loop until `done` or a generous deadline.
template <typename Done> void ProcessEventsUntil(Done done, int milliseconds = 30000)
{
    for (QDeadlineTimer deadline(milliseconds); !done() && !deadline.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

struct Deliveries {
    int count = 0;
    std::vector<DetectedScanner> last;
    ScannerListLoader::Listed Callback()
    {
        return [this](const std::vector<DetectedScanner>& list) {
            ++count;
            last = list;
        };
    }
};

class ScannerListLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureCoreApplication(); }

    const std::vector<DetectedScanner> builtIn_
        = ScannerListLoader::BuiltInSourceEntries(ScannerListServices::FindNothing());
    const std::vector<DetectedScanner> full_ = { builtIn_.front(), SaneScanner() };
};

TEST_F(ScannerListLoaderTest, BuiltInSourceIsTheFirstAnswer)
{
    ASSERT_EQ(builtIn_.size(), 1u);
    EXPECT_EQ(builtIn_.front().displayName, "Sample Page");
    EXPECT_EQ(builtIn_.front().twainProductName, "Sample Page");
    EXPECT_EQ(builtIn_.front().id, -1);
}

TEST_F(ScannerListLoaderTest, SlowListingDoesNotDelayTheFirstAnswer)
{
    GatedListing listing({ builtIn_.front(), SaneScanner() });
    ScannerListLoader loader(ScannerListServices::FindNothing(), 60s, listing.Listing());
    Deliveries deliveries;
    // The listing is still shut: the answer cannot have waited for it.
    EXPECT_EQ(loader.Start(deliveries.Callback()), builtIn_);
    QCoreApplication::processEvents();
    EXPECT_EQ(deliveries.count, 0);

    listing.Open();
    ProcessEventsUntil([&] { return deliveries.count > 0; });
    EXPECT_EQ(deliveries.count, 1);
    EXPECT_EQ(deliveries.last, full_);
    // What is known answers the next start at once.
    EXPECT_EQ(loader.Start({}), full_);
}

TEST_F(ScannerListLoaderTest, PastTheBoundTheFirstAnswerStandsAndALateListIsKept)
{
    GatedListing listing({ builtIn_.front(), SaneScanner() });
    ScannerListLoader loader(ScannerListServices::FindNothing(), 50ms, listing.Listing());
    Deliveries deliveries;
    loader.Start(deliveries.Callback());
    ProcessEventsUntil([&] { return deliveries.count > 0; });
    EXPECT_EQ(deliveries.count, 1);
    EXPECT_EQ(deliveries.last, builtIn_);

    listing.Open();
    ASSERT_TRUE(listing.AwaitAnswered(1));
    ProcessEventsUntil([] { return false; }, 200);
    EXPECT_EQ(deliveries.count, 1) << "the callback runs once";
    // The worker keeps its result after answering; give it the moment it needs.
    std::vector<DetectedScanner> next;
    ProcessEventsUntil([&] { return (next = loader.Start({})) == full_; });
    EXPECT_EQ(next, full_);
}

TEST_F(ScannerListLoaderTest, ALoaderGoesAtOnceAndNothingIsHandedToItLater)
{
    GatedListing listing({ SaneScanner() });
    Deliveries deliveries;
    std::mutex mutex;
    std::condition_variable changed;
    bool gone = false;
    // The listing is let go once the loader has gone, or after a while: a
    // loader that waited for its listing would only have gone after that.
    std::thread opener([&] {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 5s, [&] { return gone; });
        listing.Open();
    });
    {
        ScannerListLoader loader(ScannerListServices::FindNothing(), 60s, listing.Listing());
        loader.Start(deliveries.Callback());
    }
    EXPECT_EQ(listing.Answered(), 0) << "the loader went while its listing still ran";
    {
        std::lock_guard lock(mutex);
        gone = true;
    }
    changed.notify_all();
    opener.join();
    EXPECT_TRUE(ScannerListLoader::WaitForListings(30s)) << "the listing ends on its own";
    EXPECT_EQ(listing.Answered(), 1);
    ProcessEventsUntil([] { return false; }, 200);
    EXPECT_EQ(deliveries.count, 0);
}

TEST_F(ScannerListLoaderTest, AnAbandonedListingGetsNoCallbackWhenItsBoundPasses)
{
    GatedListing listing({ SaneScanner() });
    Deliveries first, second;
    ScannerListLoader loader(ScannerListServices::FindNothing(), 50ms, listing.Listing());
    loader.Start(first.Callback());
    loader.Start(second.Callback());
    ProcessEventsUntil([&] { return second.count > 0; });
    ProcessEventsUntil([] { return false; }, 300);
    EXPECT_EQ(first.count, 0) << "the first listing was abandoned by the second start";
    EXPECT_EQ(second.count, 1);
    listing.Open();
    EXPECT_TRUE(ScannerListLoader::WaitForListings(30s));
}

TEST_F(ScannerListLoaderTest, TheLoaderCanHoldTheLastReferenceToItsListing)
{
    // The bound has passed and the worker has ended: only the loader still
    // holds the listing when it goes (ThreadSanitizer and AddressSanitizer
    // see a lock that outlives it).
    GatedListing listing({ SaneScanner() });
    Deliveries deliveries;
    {
        ScannerListLoader loader(ScannerListServices::FindNothing(), 20ms, listing.Listing());
        loader.Start(deliveries.Callback());
        ProcessEventsUntil([&] { return deliveries.count > 0; });
        listing.Open();
        ASSERT_TRUE(ScannerListLoader::WaitForListings(30s));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(deliveries.count, 1);
    EXPECT_EQ(deliveries.last, builtIn_);
}

TEST_F(ScannerListLoaderTest, ARestartedListingAnswersOnlyTheNewCallback)
{
    GatedListing listing({ builtIn_.front(), SaneScanner() });
    ScannerListLoader loader(ScannerListServices::FindNothing(), 60s, listing.Listing());
    Deliveries first, second;
    loader.Start(first.Callback());
    loader.Start(second.Callback());
    listing.Open();
    ProcessEventsUntil([&] { return second.count > 0; });
    ASSERT_TRUE(listing.AwaitAnswered(2));
    ProcessEventsUntil([] { return false; }, 200);
    EXPECT_EQ(first.count, 0);
    EXPECT_EQ(second.count, 1);
    EXPECT_EQ(second.last, full_);
}

TEST_F(ScannerListLoaderTest, AFailingListingLeavesTheFirstAnswer)
{
    ScannerListLoader loader(ScannerListServices::FindNothing(), 60s,
                             []() -> std::vector<DetectedScanner> { throw std::runtime_error("backend crashed"); });
    Deliveries deliveries;
    loader.Start(deliveries.Callback());
    ProcessEventsUntil([&] { return deliveries.count > 0; });
    EXPECT_EQ(deliveries.count, 1);
    EXPECT_EQ(deliveries.last, builtIn_);
}

}
