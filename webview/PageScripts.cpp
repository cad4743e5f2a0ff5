/*
 * Builds the JavaScript texts meant for the page and returns them as strings; nothing here
 * evaluates them. Fixed scripts come whole from embedded data, while the others are put together
 * around a value. Plain text goes in as a single-quoted literal, through the one escaping
 * function, and saved JSON goes in bare as an expression, but only after a strict check, so those
 * builders return none when it fails. Many of the results dispatch a CustomEvent on window, and
 * some first store the same value in a window variable, which outlives the event. The functions
 * share no state and can be called in any order.
 */
#include "webview/PageScripts.h"

#include "midi/DawDestination.h"
#include "webview/StrictJsonCheck.h"

#include "HelmdeckScripts.h"

#include <charconv>
#include <string>

namespace pagescripts
{
namespace
{
juce::String embedded(const char* data, int size)
{
    // Editors like to end files with a newline; the scripts are evaluated whole, so it goes.
    return juce::String::fromUTF8(data, size).trimEnd();
}

// The result is UTF-8 bytes, so the loops below step through bytes, not characters, and match a
// non-ASCII character as a byte sequence.
std::string utf8(const juce::String& text)
{
    return text.toStdString();
}

// Standard JSON string escaping, non-ASCII left as UTF-8.
void appendJsonString(std::string& out, const std::string& text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : text)
    {
        // Where char is signed, the bytes of a non-ASCII character are negative: without the cast
        // they would pass the test for control characters and index the hex table below zero.
        const auto c = static_cast<unsigned char>(ch);
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20)
            {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0x0f];
            }
            else
            {
                out += ch;
            }
        }
    }
    out += '"';
}

// A saved text goes into the script as an expression only when it is exactly one JSON value.
// U+2028 and U+2029 can only stand inside its strings there; escaped, they mean the same and
// no older script engine reads them as line ends.
std::optional<std::string> jsonExpression(const juce::String& text)
{
    auto raw = utf8(text);
    // The check must come before any splicing: the value stands unquoted in the script, so text
    // beyond a single JSON value would be read as code.
    if (!webview::isExactlyOneJsonValue(raw))
        return std::nullopt;
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
    {
        // Both characters take three bytes that differ only in the last. Near the end compare sees
        // fewer than three bytes and finds no match, so raw[i + 2] is read only when it exists.
        if (raw.compare(i, 3, "\xE2\x80\xA8") == 0 || raw.compare(i, 3, "\xE2\x80\xA9") == 0)
        {
            out += raw[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            // With the loop's own step this passes all three bytes.
            i += 2;
        }
        else
        {
            out += raw[i];
        }
    }
    return out;
}

// The quotes are part of the result, so callers must not add their own: it's becomes 'it\'s'.
juce::String quoted(const juce::String& value)
{
    return "'" + escapeForSingleQuotes(value) + "'";
}
} // namespace

juce::String pluginModeInitScript()
{
    return embedded(HelmdeckScripts::pluginModeInit_js, HelmdeckScripts::pluginModeInit_jsSize);
}

juce::String messageShimScript()
{
    return embedded(HelmdeckScripts::messageShim_js, HelmdeckScripts::messageShim_jsSize);
}

juce::String drainScript()
{
    return embedded(HelmdeckScripts::drain_js, HelmdeckScripts::drain_jsSize);
}

juce::String watcherScript(Watcher watcher)
{
    using namespace HelmdeckScripts;
    switch (watcher)
    {
    case Watcher::scale:
        return embedded(scaleWatcher_js, scaleWatcher_jsSize);
    case Watcher::chord:
        return embedded(chordWatcher_js, chordWatcher_jsSize);
    case Watcher::midiOutputs:
        return embedded(midiOutputsWatcher_js, midiOutputsWatcher_jsSize);
    case Watcher::availableChords:
        return embedded(availableChordsWatcher_js, availableChordsWatcher_jsSize);
    case Watcher::availableScales:
        return embedded(availableScalesWatcher_js, availableScalesWatcher_jsSize);
    case Watcher::availablePivotModulations:
        return embedded(availablePivotModulationsWatcher_js, availablePivotModulationsWatcher_jsSize);
    case Watcher::nextChordSettings:
        return embedded(nextChordSettingsWatcher_js, nextChordSettingsWatcher_jsSize);
    case Watcher::tablature:
        return embedded(tablatureWatcher_js, tablatureWatcher_jsSize);
    case Watcher::sketchpadNodes:
        return embedded(sketchpadNodesWatcher_js, sketchpadNodesWatcher_jsSize);
    case Watcher::sketchpadSelection:
        return embedded(sketchpadSelectionWatcher_js, sketchpadSelectionWatcher_jsSize);
    }
    // A value without a case above gives an empty script.
    return {};
}

// The result fits only between single quotes, as a double quote is left as it is. One pass over
// the input keeps the added backslashes from being escaped again: a backslash followed by a quote
// becomes three backslashes and the quote.
juce::String escapeForSingleQuotes(const juce::String& text)
{
    // Backslash and quote would end or bend the string; CR, LF, U+2028 and U+2029 are line
    // ends inside a script string and would break the whole script.
    const auto raw = utf8(text);
    std::string out;
    out.reserve(raw.size() + 8);
    for (size_t i = 0; i < raw.size(); ++i)
    {
        const char c = raw[i];
        if (c == '\\')
            out += "\\\\";
        else if (c == '\'')
            out += "\\'";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (raw.compare(i, 3, "\xE2\x80\xA8") == 0 || raw.compare(i, 3, "\xE2\x80\xA9") == 0)
        {
            out += raw[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        }
        else
            out += c;
    }
    return juce::String::fromUTF8(out.data(), static_cast<int>(out.size()));
}

juce::String portListScript(const juce::Array<juce::MidiDeviceInfo>& ports)
{
    // The DAW track comes first: any output can play into it, whatever ports the system has.
    juce::Array<juce::MidiDeviceInfo> offered;
    // The name comes first, then the identifier; both are strings, so swapping them would still
    // compile.
    offered.add(juce::MidiDeviceInfo(helmdeck::dawDestinationName, helmdeck::dawDestinationId));
    offered.addArray(ports);

    std::string json = "[";
    for (int i = 0; i < offered.size(); ++i)
    {
        if (i > 0)
            json += ',';
        json += "{\"id\":";
        appendJsonString(json, utf8(offered[i].identifier));
        json += ",\"name\":";
        appendJsonString(json, utf8(offered[i].name));
        json += '}';
    }
    json += ']';
    // The page's function gets JSON text, not an array, hence two layers of escaping. A double
    // quote in a port name becomes \" in the JSON and \\" in the literal; the script engine undoes
    // the second layer and leaves valid JSON.
    return "window.__updateMidiPorts(" + quoted(juce::String::fromUTF8(json.data(), (int)json.size())) + ");";
}

juce::String dawScaleAnnouncementScript(bool announce)
{
    // The leading juce::String makes the + join text; two plain character pointers cannot be
    // added. The variable is set before the event, so a listener that reads it sees the new value.
    return juce::String("window.__dawScaleAnnouncement = ") + (announce ? "true" : "false") +
           "; window.dispatchEvent(new CustomEvent('setDawScaleAnnouncement', { detail: { announce: " +
           (announce ? "true" : "false") + " }}));";
}

// The token is sent twice: listeners already there get the event, and code that starts later can
// still read the variable.
juce::String keyScript(const juce::String& token)
{
    const auto value = quoted(token);
    return "window.__pendingKey = " + value +
           "; window.dispatchEvent(new CustomEvent('setKey', { detail: { key: " + value + " }}));";
}

std::optional<juce::String> savedMidiOutputsScript(const juce::String& midiOutputsSettings)
{
    const auto value = jsonExpression(midiOutputsSettings);
    if (!value)
        return std::nullopt;
    // The joined std::string is a temporary that lives until the end of this statement, long
    // enough for fromUTF8 to copy from it.
    return juce::String::fromUTF8(
        ("(function(){try{window.dispatchEvent(new CustomEvent('setMidiOutputs',{detail:{midiOutputs:" +
         *value + "}}));}catch(e){}})();")
            .c_str());
}

// Here the saved value is the event's detail itself, not a property inside it as with the MIDI
// outputs.
std::optional<juce::String> savedNextChordSettingsScript(const juce::String& nextChordSettings)
{
    const auto value = jsonExpression(nextChordSettings);
    if (!value)
        return std::nullopt;
    return juce::String::fromUTF8(
        ("(function(){try{window.dispatchEvent(new CustomEvent('setNextChordSettings',{detail:" + *value +
         "}));}catch(e){}})();")
            .c_str());
}

std::optional<juce::String> savedTablatureScript(const juce::String& tablature)
{
    const auto value = jsonExpression(tablature);
    if (!value)
        return std::nullopt;
    // The function around it gives t its own scope: a const at the top level of a script would
    // make a second run fail as a redeclaration.
    return juce::String::fromUTF8(("(function(){try{const t=" + *value +
                                   ";window.__pendingTablature=t;window.dispatchEvent(new "
                                   "CustomEvent('setTablature',{detail:{tablature:t}}));}catch(e){}})();")
                                      .c_str());
}

std::optional<juce::String> savedSketchpadNodesScript(const juce::String& sketchpadNodes)
{
    // Nothing saved counts as an empty list, so the event is still sent. The lookup of the first
    // character past JSON's whitespace finds one, because a checked text holds a value: " [1]"
    // passes, "{}" gives none.
    const auto value = jsonExpression(sketchpadNodes.isEmpty() ? juce::String("[]") : sketchpadNodes);
    // The page replaces its nodes with whatever arrives: only a list may.
    if (!value || value->at(value->find_first_not_of(" \t\r\n")) != '[')
        return std::nullopt;
    return juce::String::fromUTF8(("(function(){try{const n=" + *value +
                                   ";window.__pendingSketchpadNodes=n;window.dispatchEvent(new "
                                   "CustomEvent('setSketchpadNodes',{detail:n}));}catch(e){}})();")
                                      .c_str());
}

juce::String chordScript(const juce::String& chordName)
{
    return chordScript(chordName, {});
}

juce::String chordScript(const juce::String& chordName, const juce::Array<int>& voicing)
{
    juce::String notes;
    // Empty text marks the first note, which takes no comma: 60, 64 and 67 give "60,64,67".
    for (const int note : voicing)
        notes << (notes.isEmpty() ? "" : ",") << note;
    // Without notes the voicing field is left out altogether, not sent as an empty list.
    return "window.dispatchEvent(new CustomEvent('setChord', { detail: { chordName: " + quoted(chordName) +
           (voicing.isEmpty() ? juce::String() : ", voicing: [" + notes + "]") + " }}));";
}

juce::String hostScaleScript(const juce::String& scaleName)
{
    const auto name = quoted(scaleName);
    return "window.__pendingScale = " + name +
           "; window.dispatchEvent(new CustomEvent('setScale', { detail: { scale: " + name + " }}));";
}

// Unlike the host's scale, this one goes out as an event only and leaves __pendingScale as it was.
juce::String processorScaleScript(const juce::String& scaleName)
{
    return "window.dispatchEvent(new CustomEvent('setScale', { detail: { scale: " + quoted(scaleName) +
           " }}));";
}

juce::String tempoScript(double bpm)
{
    // Not printf: the host process's numeric locale may write a decimal comma.
    char number[400];
    // The longest finite double has 309 digits before the point; with sign, point and two decimals
    // that is 313 characters, so the buffer cannot run out. A tempo of 120 gives "120.00".
    const auto result = std::to_chars(number, number + sizeof(number), bpm, std::chars_format::fixed, 2);
    // to_chars writes no terminating NUL, so the text's end comes from the returned pointer.
    const std::string text(number, result.ptr);
    return "window.dispatchEvent(new CustomEvent('setBpm', { detail: { bpm: " + juce::String(text) +
           " } }));";
}

juce::String sketchpadNodeScript(const juce::String& nodeId, int index)
{
    return "window.dispatchEvent(new CustomEvent('selectSketchpadNode', { detail: { nodeId: " +
           quoted(nodeId) + ", index: " + juce::String(index) + " } }));";
}

juce::String midiFileSavedScript(const juce::String& path)
{
    return "window.dispatchEvent(new CustomEvent('midiFileSaved', { detail: { path: " + quoted(path) +
           " } }));";
}

// Uses the same event as a successful save; a listener tells them apart by whether detail has
// error or path.
juce::String midiFileNotSavedScript(const juce::String& reason)
{
    return "window.dispatchEvent(new CustomEvent('midiFileSaved', { detail: { error: " + quoted(reason) +
           " } }));";
}

// Sets variables without an event, so the page has to read them itself.
juce::String versionScript(const juce::String& version, const juce::String& buildStamp)
{
    return "window.__pluginVersion = " + quoted(version) + ";window.__pluginBuild = " + quoted(buildStamp) +
           ";console.log('[Plugin] Version injected:', window.__pluginVersion);";
}

// The id check makes repeated runs harmless: a badge already in the document is kept, with its old
// text. The text is set through textContent, so markup in it shows as plain characters. The script
// needs document.body to exist when it runs.
juce::String buildBadgeScript(const juce::String& badgeText)
{
    return "(function(){if(document.getElementById('plugin-build-info'))return;"
           "var badge=document.createElement('div');"
           "badge.id='plugin-build-info';"
           "badge.textContent=" +
           quoted(badgeText) +
           ";"
           "badge.style.cssText='position:fixed; bottom:8px; right:8px; background:rgba(0,0,0,0.7); "
           "color:rgba(255,255,255,0.8); padding:4px 10px; border-radius:4px; font-size:11px; "
           "font-family:monospace; z-index:99999; cursor:pointer;';"
           "badge.addEventListener('click',function(){window.dispatchEvent(new "
           "CustomEvent('showKnownIssues'));});"
           "document.body.appendChild(badge);"
           "console.log('[Plugin] Build info injected');})();";
}
} // namespace pagescripts
