#include "EditorTestSupport.h"

#include <gtk/gtk.h>

namespace editortest
{
void pumpOnce()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    for (int i = 0; i < 50 && gtk_events_pending(); ++i)
        gtk_main_iteration_do(FALSE);
}

void pumpFor(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        pumpOnce();
}

bool pumpUntil(const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMilliseconds);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        pumpOnce();
    }
    return true;
}

Evaluation evaluate(webview::WebView& view, const juce::String& script)
{
    auto result = std::make_shared<Evaluation>();
    view.evaluateJavascript(script,
                            [result](const juce::var& value, const juce::String& error)
                            {
                                result->finished = true;
                                result->value = value;
                                result->error = error;
                            });
    pumpUntil([&] { return result->finished; }, 10000);
    return *result;
}

bool waitForPage(webview::WebView& view, const juce::String& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMilliseconds);
    for (;;)
    {
        const auto result = evaluate(view, "!!(" + condition + ")");
        if (result.finished && result.error.isEmpty() && static_cast<bool>(result.value))
            return true;
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        pumpFor(20);
    }
}

juce::File artifactsFolder()
{
    juce::File folder(HELMDECK_TEST_ARTIFACTS);
    folder.createDirectory();
    return folder;
}
} // namespace editortest
