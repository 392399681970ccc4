/*
 * Checks that CLogWnd::Flush adds only the text streamed since the last flush, so pieces join up
 * and an idle flush changes nothing.
 */
#include "CLogWnd.h"

#include <gtest/gtest.h>

namespace {

TEST(LogWnd, FlushAppendsWhatWasWrittenSinceTheLastFlush)
{
    CLogWnd log;
    ASSERT_TRUE(log.Create(QStringLiteral("Log"), QRect(10, 10, 300, 200)));
    log.Flush();
    EXPECT_EQ(log.Text(), QString()) << "nothing written adds nothing";
    log.Stream() << "a";
    log.Flush();
    log.Stream() << 'b' << 42 << "\n";
    log.Flush();
    log.Flush();
    EXPECT_EQ(log.Text(), QStringLiteral("ab42\n"));
}

} // namespace
