#pragma once

#include "processor/HarmoviaProcessor.h"

#include <array>
#include <functional>

// The once-only set-up of a page that has become ready: the system's MIDI ports opened and
// listed, the watchers installed, the processor's saved texts pushed, the version shown.
struct PageSetUpContext
{
    HarmoviaProcessor& processor;
    bool webViewEmbedded = false;
    std::function<void(const juce::String& script)> evaluate;
};

struct PageSetUpStep
{
    const char* name;
    void (*run)(PageSetUpContext& context);
};

// In the order they run. A saved text is pushed after the watcher that listens for it.
extern const std::array<PageSetUpStep, 18> pageSetUpSteps;

class PageSetUp
{
public:
    // Runs every step not run yet, in order. A step counts as run before its work, so one that
    // found nothing to do is not retried later.
    void runRemaining(PageSetUpContext& context);

    bool finished() const { return stepsRun == pageSetUpSteps.size(); }
    bool hasRun(const char* stepName) const;

private:
    size_t stepsRun = 0;
};
