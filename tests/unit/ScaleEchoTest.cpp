#include "editor/ScaleEcho.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One event of a sequence: the editor's tick reading the host's scale, or the page reporting one.
struct Step
{
    enum Kind
    {
        hostTick,       // expect: sent to the page or not
        pageChose,      // expect: the page may move the host's parameters or not
        pageChoseDuring // the page reports while the host's scale is being sent (expect as pageChose)
    };
    Kind kind;
    int root;
    int classIndex;
    bool expected;
};

// Runs a sequence the way the tick and the scale bridge use the guard.
std::vector<bool> play(const std::vector<Step>& steps)
{
    ScaleEcho echo;
    std::vector<bool> outcomes;
    auto pageReports = [&echo](int root, int classIndex)
    {
        const bool mayMove = echo.pageMayMoveHostParameters();
        echo.pageChoseRoot(root);
        echo.pageChoseClass(classIndex);
        return mayMove;
    };
    for (const auto& step : steps)
    {
        switch (step.kind)
        {
        case Step::hostTick:
        {
            bool sent = false;
            if (echo.hostScaleChanged(step.root, step.classIndex))
                echo.pushToPage([&] { sent = true; });
            outcomes.push_back(sent);
            break;
        }
        case Step::pageChose:
            outcomes.push_back(pageReports(step.root, step.classIndex));
            break;
        case Step::pageChoseDuring:
        {
            bool mayMove = true;
            echo.hostScaleChanged(step.root + 1, step.classIndex);
            echo.pushToPage([&] { mayMove = pageReports(step.root, step.classIndex); });
            outcomes.push_back(mayMove);
            break;
        }
        }
    }
    return outcomes;
}

TEST(ScaleEcho, Sequences)
{
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"the first tick always sends the host's scale, the next ones only a change",
         {{Step::hostTick, 0, 1, true},
          {Step::hostTick, 0, 1, false},
          {Step::hostTick, 2, 1, true},
          {Step::hostTick, 2, 3, true}}},
        {"before the host's scale was sent the page moves nothing",
         {{Step::pageChose, 7, 3, false}, {Step::hostTick, 0, 1, true}, {Step::pageChose, 7, 3, true}}},
        {"the page's own change is not sent back to it",
         {{Step::hostTick, 0, 1, true}, {Step::pageChose, 7, 3, true}, {Step::hostTick, 7, 3, false}}},
        {"the page reporting before the first tick still stops that scale's echo",
         {{Step::pageChose, 0, 1, false}, {Step::hostTick, 0, 1, false}}},
        {"while the host's scale is being sent the page moves nothing",
         {{Step::hostTick, 0, 1, true}, {Step::pageChoseDuring, 4, 2, false}, {Step::pageChose, 4, 2, true}}},
        {"a scale outside the parameters' ranges counts as exchanged too",
         {{Step::hostTick, 12, 7, true}, {Step::hostTick, 12, 7, false}, {Step::pageChose, 1, 1, true}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<bool> expected;
        for (const auto& step : c.steps)
            expected.push_back(step.expected);
        EXPECT_EQ(play(c.steps), expected);
    }
}
} // namespace
