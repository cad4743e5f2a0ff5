#include "webview/MessagePolling.h"

#include "BuildInfo.h"
#include "diagnostics/BridgeLog.h"
#include "webview/PagePayloads.h"
#include "webview/PageScripts.h"

#include <stdexcept>
#include <string>

namespace
{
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
    dispatchPageMessage(handle, type, data);
}

juce::String hostedBase()
{
    return juce::String::fromUTF8(helmdeck::build::hostedWebAppUrl);
}
} // namespace

void dispatchPageMessage(WebViewHandle& handle, const juce::String& type, const juce::String& data)
{
    const auto utf8Type = type.toStdString();
    const auto* rules = pageMessageRulesFor(utf8Type);
    const bool storedAsItIs = rules != nullptr && rules->payload == PagePayload::storedJson;
    // A file to save is answered whatever its size: its bridge checks the size before anything
    // parses it, and a refusal goes back to the page.
    const bool answered = rules != nullptr && rules->answeredAtAnySize;
    const size_t limit = storedAsItIs ? maxPageMessageBytes : maxParsedPageMessageBytes;
    if (const auto size = data.getNumBytesAsUTF8(); size > limit && !answered)
    {
        diagLog("Dropped a page message of %zu bytes, more than %zu: %s", size, limit,
                type.substring(0, 64).toRawUTF8());
        return;
    }

    if (type == loadedMessageName)
    {
        if (!handle.pageLoaded.exchange(true) && handle.pageLoadedCallback)
            handle.pageLoadedCallback();
        return;
    }

    // A click on empty space deselects: the selection message is the one whose empty payload
    // means something.
    if (data.isEmpty() && (rules == nullptr || !rules->keptWhenEmpty))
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

    // The drain has emptied the page's queue already: a broken envelope costs itself only, and
    // the messages behind it are still handled.
    for (int i = 0; i < batch->size(); ++i)
    {
        try
        {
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
}

void pollWebViewMessages(WebViewHandle* handle)
{
    // Process-wide: later editors have the init script's handlers and need no shim.
    static bool shimInjected = false;

    if (handle == nullptr || handle->view == nullptr)
        return;
    auto& view = *handle->view;
    // Only once the view's messages come in, on the thread they come in on.
    if (!view.isOnListeningThread() || !view.loaded())
        return;

    // Not into the view's initial empty document, which the page replaces, nor into a page
    // that is not ours.
    if (!shimInjected && isOurPageUri(view.currentDocumentUri(), hostedBase()))
    {
        shimInjected = true;
        diagLog("Injecting webkit.messageHandlers shim via evaluateJavascript...");
        view.evaluate(pagescripts::messageShimScript());
    }
}
