#include "webview/MessagePolling.h"

#include "BuildInfo.h"
#include "diagnostics/BridgeLog.h"
#include "webview/PageScripts.h"
#include "webview/PagePayloads.h"

#include <stdexcept>
#include <string>

namespace
{
constexpr int maxPumpIterations = 8;

// Why a batch ends early; its text goes into the log line.
class BatchError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

juce::String envelopeText(const juce::var& envelope, const char* member, int position)
{
    const auto& value = envelope[juce::Identifier(member)];
    if (!value.isString())
        throw BatchError("message " + std::to_string(position) + " has no text '" + member + "'");
    return value.toString();
}

void dispatchMidiOutput(WebViewHandle& handle, const juce::String& data)
{
    const auto payload = pagepayloads::parseMidiOutput(data);
    if (payload.kind == pagepayloads::MidiOutputPayload::Kind::malformed)
        diagLog("Error parsing MIDI output JSON");
    if (payload.kind != pagepayloads::MidiOutputPayload::Kind::send)
        return;
    handle.midiOutputCallback(payload.port.toRawUTF8(), payload.bytes.data(),
                              static_cast<int>(payload.bytes.size()), handle.midiOutputUserData);
}

void dispatchEnvelope(WebViewHandle& handle, const juce::var& envelope, int position)
{
    // JUCE counts arrays as objects too.
    if (envelope.getDynamicObject() == nullptr)
        throw BatchError("message " + std::to_string(position) + " is not an object");
    const auto type = envelopeText(envelope, "type", position);
    const auto data = envelopeText(envelope, "data", position);

    if (type == loadedMessageName)
    {
        handle.pageLoaded.exchange(true);
        return;
    }

    // A click on empty space deselects: the selection message is the one whose empty payload
    // means something.
    if (data.isEmpty() && type != nameOf(PageMessage::sketchpadNodeSelected))
        return;

    if (type == midiOutputMessageName)
    {
        if (handle.midiOutputCallback != nullptr)
            dispatchMidiOutput(handle, data);
        return;
    }

    const auto message = pageMessageNamed(type);
    if (!message)
        return;
    const auto& slot = handle.slot(*message);
    if (slot.callback != nullptr)
        slot.callback(data.toRawUTF8(), slot.userData);
}

// The documents a drain may have run in: the one current when it was started and, when one
// commit came in meanwhile, the next. Both must be ours.
struct DrainStart
{
    juce::String uri;
    juce::uint64 generation = 0;
};

juce::String hostedBase()
{
    return juce::String::fromUTF8(helmdeck::build::hostedWebAppUrl);
}

void completeDrain(WebViewHandle& handle, const DrainStart& start, const juce::var& value,
                   const juce::String& error)
{
    if (error.isEmpty() && value.isArray() && value.size() > 0 && handle.view != nullptr)
    {
        const auto& view = *handle.view;
        const auto nowUri = view.currentDocumentUri();
        const auto nowGeneration = view.documentGeneration();
        const bool ours = isOurPageUri(start.uri, hostedBase()) &&
                          (nowGeneration == start.generation ||
                           (nowGeneration == start.generation + 1 && isOurPageUri(nowUri, hostedBase())));
        if (!ours)
        {
            const auto& shown = nowGeneration == start.generation ? start.uri : nowUri;
            diagLog("Dropped %d messages from a page that is not ours: %s", value.size(),
                    shown.isEmpty() ? "(no document yet)" : shown.toRawUTF8());
            return;
        }
    }
    dispatchWebViewMessages(handle, value, error);
}
} // namespace

void dispatchWebViewMessages(WebViewHandle& handle, const juce::var& result, const juce::String& error)
{
    if (error.isNotEmpty())
    {
        diagLog("pollWebViewMessages error: %s", error.toRawUTF8());
        return;
    }
    const auto* batch = result.getArray();
    if (batch == nullptr || batch->isEmpty())
        return;

    // The drain has emptied the page's queue already: what a failure skips is lost.
    try
    {
        for (int i = 0; i < batch->size(); ++i)
            dispatchEnvelope(handle, batch->getReference(i), i);
    }
    catch (const std::exception& failure)
    {
        diagLog("Error parsing poll result: %s", failure.what());
    }
    catch (...)
    {
        diagLog("Unknown error parsing poll result");
    }
}

void pollWebViewMessages(WebViewHandle* handle)
{
    // Process-wide: later editors have the init script's handlers and need no shim.
    static bool shimInjected = false;

    if (handle == nullptr)
        return;
    // GTK's loop belongs to the thread that built the view.
    if (handle->view != nullptr && !handle->view->isOnOwnThread())
        return;
    webview::WebView::pumpMainLoop(maxPumpIterations);
    if (handle->view == nullptr || !handle->view->loaded())
        return;
    auto& view = *handle->view;

    const DrainStart start{view.currentDocumentUri(), view.documentGeneration()};

    // Not into the view's initial empty document, which the page replaces, nor into a page
    // that is not ours.
    if (!shimInjected && isOurPageUri(start.uri, hostedBase()))
    {
        shimInjected = true;
        diagLog("Injecting webkit.messageHandlers shim via evaluateJavascript...");
        view.evaluateJavascript(pagescripts::messageShimScript());
    }

    view.evaluateJavascript(pagescripts::drainScript(),
                            [handle, start](const juce::var& value, const juce::String& error)
                            { completeDrain(*handle, start, value, error); });
}
