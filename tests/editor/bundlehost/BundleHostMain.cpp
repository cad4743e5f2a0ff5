#include "../EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <X11/Xlib.h>

namespace
{
// A host has an X error handler of its own (its toolkit's), and, like most, carries on.
int carryOnAfterXError(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // What failed is printed before anything that might end the process.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const editortest::PrivateHome home;
    XSetErrorHandler(carryOnAfterXError);
    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        status = RUN_ALL_TESTS();
    }
    return status;
}
