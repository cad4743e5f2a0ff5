#include "webview/MessagePolling.h"

#include "BuildInfo.h"
#include "diagnostics/BridgeLog.h"
#include "json/JsonBounds.h"
#include "webview/PageScripts.h"
#include "webview/StrictJsonCheck.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr int maxPumpIterations = 8;

// scheme://host:port of an address, lower case, with the scheme's default port filled in;
// empty when the address has no authority.
struct Origin
{
    std::string scheme;
    std::string host;
    int port = -1;
};

std::string lowerAscii(std::string text)
{
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool parseOrigin(const std::string& uri, Origin& origin)
{
    const auto schemeEnd = uri.find("://");
    if (schemeEnd == std::string::npos || schemeEnd == 0)
        return false;
    origin.scheme = lowerAscii(uri.substr(0, schemeEnd));
    for (const char c : origin.scheme)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
            return false;

    const auto authorityStart = schemeEnd + 3;
    const auto authorityEnd = uri.find_first_of("/?#", authorityStart);
    auto authority =
        uri.substr(authorityStart,
                   authorityEnd == std::string::npos ? std::string::npos : authorityEnd - authorityStart);
    // "https://ours.example@elsewhere/" is elsewhere.
    const auto at = authority.rfind('@');
    if (at != std::string::npos)
        authority = authority.substr(at + 1);

    std::string portText;
    if (!authority.empty() && authority[0] == '[')
    {
        const auto close = authority.find(']');
        if (close == std::string::npos)
            return false;
        origin.host = authority.substr(0, close + 1);
        if (close + 1 < authority.size())
        {
            if (authority[close + 1] != ':')
                return false;
            portText = authority.substr(close + 2);
        }
    }
    else
    {
        const auto colon = authority.find(':');
        origin.host = authority.substr(0, colon);
        if (colon != std::string::npos)
            portText = authority.substr(colon + 1);
    }
    origin.host = lowerAscii(origin.host);

    if (!portText.empty())
    {
        if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
            return false;
        origin.port = std::stoi(portText);
    }
    else if (origin.scheme == "https")
        origin.port = 443;
    else if (origin.scheme == "http")
        origin.port = 80;
    return true;
}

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

// A JSON number that is an integer, as a page's JSON.stringify writes one.
bool integerValue(const juce::var& value, juce::int64& result)
{
    if (value.isInt() || value.isInt64())
    {
        result = static_cast<juce::int64>(value);
        return true;
    }
    if (value.isDouble())
    {
        const double d = static_cast<double>(value);
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18)
        {
            result = static_cast<juce::int64>(d);
            return true;
        }
    }
    return false;
}

void dispatchMidiOutput(WebViewHandle& handle, const juce::String& data)
{
    juce::var parsed;
    if (!webview::isExactlyOneJsonValue(data.toStdString()) || helmdeck::json::parseWithinBounds(data, parsed).failed() ||
        !(parsed.getDynamicObject() != nullptr || parsed.isArray()))
    {
        diagLog("Error parsing MIDI output JSON");
        return;
    }
    if (parsed.isArray())
        return;

    const auto& port = parsed["port"];
    if (!port.isString())
    {
        diagLog("Error parsing MIDI output JSON");
        return;
    }
    const auto* values = parsed["data"].getArray();
    if (values == nullptr)
        return;

    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<size_t>(values->size()));
    for (const auto& value : *values)
    {
        juce::int64 number = 0;
        if (!integerValue(value, number))
        {
            diagLog("Error parsing MIDI output JSON");
            return;
        }
        bytes.push_back(static_cast<unsigned char>(number & 0xff));
    }
    if (bytes.empty())
        return;

    const auto portId = port.toString();
    handle.midiOutputCallback(portId.toRawUTF8(), bytes.data(), static_cast<int>(bytes.size()),
                              handle.midiOutputUserData);
}

struct Slot
{
    WebViewHandle::MessageCallback callback;
    void* userData;
};

// The slot of a payload type; a null callback for "midiOutput", "loaded" and unknown types.
Slot slotFor(const WebViewHandle& h, const juce::String& type)
{
    if (type == "scaleChanged")
        return {h.scaleChangedCallback, h.scaleChangedUserData};
    if (type == "chordChanged")
        return {h.chordChangedCallback, h.chordChangedUserData};
    if (type == "midiOutputsChanged")
        return {h.midiOutputsChangedCallback, h.midiOutputsChangedUserData};
    if (type == "nextChordSettingsChanged")
        return {h.nextChordSettingsChangedCallback, h.nextChordSettingsChangedUserData};
    if (type == "tablatureChanged")
        return {h.tablatureChangedCallback, h.tablatureChangedUserData};
    if (type == "availableChordsChanged")
        return {h.availableChordsChangedCallback, h.availableChordsChangedUserData};
    if (type == "availableScalesChanged")
        return {h.availableScalesChangedCallback, h.availableScalesChangedUserData};
    if (type == "availablePivotModulationsChanged")
        return {h.availablePivotModulationsChangedCallback, h.availablePivotModulationsChangedUserData};
    if (type == "sketchpadNodesChanged")
        return {h.sketchpadNodesChangedCallback, h.sketchpadNodesChangedUserData};
    if (type == "sketchpadNodeSelected")
        return {h.sketchpadNodeSelectedCallback, h.sketchpadNodeSelectedUserData};
    return {nullptr, nullptr};
}

void dispatchEnvelope(WebViewHandle& handle, const juce::var& envelope, int position)
{
    // JUCE counts arrays as objects too.
    if (envelope.getDynamicObject() == nullptr)
        throw BatchError("message " + std::to_string(position) + " is not an object");
    const auto type = envelopeText(envelope, "type", position);
    const auto data = envelopeText(envelope, "data", position);

    if (type == "loaded")
    {
        handle.pageLoaded.exchange(true);
        return;
    }

    // A click on empty space deselects: the selection message is the one whose empty payload
    // means something.
    if (data.isEmpty() && type != "sketchpadNodeSelected")
        return;

    if (type == "midiOutput")
    {
        if (handle.midiOutputCallback != nullptr)
            dispatchMidiOutput(handle, data);
        return;
    }

    const auto slot = slotFor(handle, type);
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

bool isOurPageUri(const juce::String& documentUri, const juce::String& hostedBaseUrl)
{
    Origin document;
    if (!parseOrigin(documentUri.toStdString(), document))
        return false;
    if (document.scheme == webview::WebView::resourceScheme)
        return true;

    Origin hosted;
    if (hostedBaseUrl.isEmpty() || !parseOrigin(hostedBaseUrl.toStdString(), hosted) || hosted.host.empty())
        return false;
    return document.scheme == hosted.scheme && document.host == hosted.host && document.port == hosted.port;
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
