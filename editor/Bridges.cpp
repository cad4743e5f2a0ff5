/*
 * Receives what the web page sends and turns it into changes to the processor, as plain callbacks
 * that get the editor back through the user data pointer. bridgeFor picks the callback for a
 * message type, and the editor stores each one in its web view's slot with itself as user data. A
 * payload passes the null checks, then is parsed or checked here or handed on as text, and mostly
 * ends in a setter on the processor. Choosing a scale also goes through the editor's ScaleEcho,
 * which the editor's timer consults before it sends the host's scale to the page. Saving a MIDI
 * file is the one request answered with a script run in the page.
 */
#include "editor/Bridges.h"

#include "diagnostics/DiagLog.h"
#include "editor/HarmoviaEditor.h"
#include "editor/MidiFileExport.h"
#include "harmony/ScaleModel.h"
#include "json/JsonBounds.h"
#include "processor/SketchpadNodeParameter.h"
#include "processor/StepRhythmJson.h"
#include "shared/SharedScaleState.h"
#include "webview/PagePayloads.h"
#include "webview/PageScripts.h"

namespace
{
HarmoviaEditor* editorFrom(void* userData)
{
    // A null pointer stays null through the cast, so callers convert first and test the result
    // afterwards.
    return static_cast<HarmoviaEditor*>(userData);
}

juce::String text(const char* utf8)
{
    // The bytes are decoded explicitly as UTF-8, because juce::String's plain constructor for char
    // pointers is meant for ASCII and would garble names with other characters.
    return juce::String::fromUTF8(utf8);
}

void setChoiceNotifyingHost(juce::AudioParameterChoice& parameter, int index)
{
    // Hosts deal in values from 0 to 1, so the index is normalised first: in a choice of 12
    // entries, index 3 becomes 3/11, about 0.27. The host is told of the move as well.
    parameter.setValueNotifyingHost(parameter.convertTo0to1(static_cast<float>(index)));
}

// The page writes each payload with JSON.stringify: one value. Text after it (a second value,
// which JUCE's parser would ignore) makes the payload not the page's, and it changes nothing.
bool isOneValue(const char* json, const char* type)
{
    // The check returns the reason for a refusal, so an empty string means the payload is
    // accepted.
    const auto why = helmdeck::json::whyNotOneValueWithinBounds(json);
    if (why.isEmpty())
        return true;
    DiagLogEditor::log(juce::String("[D] ") + type + " refused: the payload is a JSON text " + why);
    return false;
}
} // namespace

void midiOutputCallbackBridge(const char* portId, const unsigned char* bytes, int length, void* userData)
{
    auto* editor = editorFrom(userData);
    // The length is tested as signed, so zero and negative lengths both stop here and no empty
    // message reaches the processor.
    if (portId == nullptr || editor == nullptr || bytes == nullptr || length < 1)
        return;
    editor->processorRef.sendPageMidi(text(portId), bytes, length);
}

void scaleChangedCallbackBridge(const char* name, void* userData)
{
    auto* editor = editorFrom(userData);
    if (name == nullptr || editor == nullptr)
        return;
    auto& processor = editor->processorRef;
    const auto scaleName = text(name);

    // Root and class are parsed separately and handled separately below: a name that yields only
    // one of them can still move that one parameter.
    const int root = harmony::parseRootFromScaleName(scaleName);
    const int classIndex =
        harmony::scaleClassIndexFromToken(harmony::parseScaleClassFromScaleName(scaleName));

    auto& echo = editor->scaleEcho;
    // Asked once, before either pick is recorded in the echo, so root and class are handled under
    // the same answer.
    const bool mayMoveParameters = echo.pageMayMoveHostParameters();
    bool movedParameters = false;

    // The range test lets through 0 up to numRoots - 1, so a root that could not be read never
    // becomes a parameter index.
    if (auto* rootParameter = processor.getTypedParameters().scaleRoot;
        rootParameter != nullptr && juce::isPositiveAndBelow(root, harmony::numRoots))
    {
        // A parameter already at the chosen index is not set again. With the parameter at 0 and a
        // page root of 2 it moves and movedParameters becomes true; with both at 2 nothing moves.
        if (mayMoveParameters && root != rootParameter->getIndex())
        {
            setChoiceNotifyingHost(*rootParameter, root);
            movedParameters = true;
        }
        // Recorded even when the parameter did not move. The editor's pushScale asks this same
        // object whether the host's scale has changed before it sends anything to the page.
        echo.pageChoseRoot(root);
    }

    if (auto* classParameter = processor.getScaleClassParam(); classParameter != nullptr && classIndex >= 0)
    {
        if (mayMoveParameters && classIndex != classParameter->getIndex())
        {
            setChoiceNotifyingHost(*classParameter, classIndex);
            movedParameters = true;
        }
        echo.pageChoseClass(classIndex);
    }

    // A parameter move is announced by the block that follows it; announcing here as well would
    // send the scale twice, a block apart. A pick the parameters do not carry is announced here.
    if (!movedParameters)
        processor.handleScaleChange(scaleName);

    // The shared state takes root and class as a pair, so it keeps its previous scale unless both
    // were read from the name.
    if (root >= 0 && classIndex >= 0)
        SharedScaleState::getInstance().updateScale(root, classIndex);
}

void chordChangedCallbackBridge(const char* json, void* userData)
{
    auto* editor = editorFrom(userData);
    if (json == nullptr || editor == nullptr)
        return;
    // The JSON is parsed in the editor, which logs and drops a payload that is not an object
    // before the processor's chord is touched.
    editor->handleChordChanged(text(json));
}

void midiOutputsChangedCallbackBridge(const char* json, void* userData)
{
    auto* editor = editorFrom(userData);
    // The null tests must come first: short-circuiting keeps isOneValue from being given a null
    // pointer.
    if (json == nullptr || editor == nullptr || !isOneValue(json, "midiOutputsChanged"))
        return;
    editor->processorRef.setOutputSettings(text(json));
}

void nextChordSettingsChangedCallbackBridge(const char* json, void* userData)
{
    auto* editor = editorFrom(userData);
    if (json == nullptr || editor == nullptr || !isOneValue(json, "nextChordSettingsChanged"))
        return;
    editor->processorRef.setNextChordSettings(text(json));
}

void tablatureChangedCallbackBridge(const char* json, void* userData)
{
    auto* editor = editorFrom(userData);
    if (json == nullptr || editor == nullptr)
        return;
    editor->processorRef.setTablature(text(json));
}

void availableChordsChangedCallbackBridge(const char* json, void* userData)
{
    auto* editor = editorFrom(userData);
    if (json == nullptr || editor == nullptr)
        return;
    // An empty result means the payload could not be used; returning then leaves the processor's
    // present list as it is.
    const auto offered = pagepayloads::parseAvailableChords(text(json));
    if (!offered)
        return;

    juce::Array<AvailableChord> chords;
    chords.ensureStorageAllocated(static_cast<int>(offered->size()));
    for (const auto& offeredChord : *offered)
    {
        AvailableChord chord;
        chord.name = offeredChord.name;
        chord.root = offeredChord.root;
        chord.pitchClasses = offeredChord.pitchClasses;
        chord.beats = offeredChord.beats;
        chord.rhythm = helmdeck::stepRhythmFromJson(offeredChord.rhythm);
        // Notes beyond maxVoicingNotes are dropped and the first ones kept in order. voicingSize
        // is both the next free position and the final count, so it never passes the end of the
        // array.
        for (const int note : offeredChord.voicing)
            if (chord.voicingSize < AvailableChord::maxVoicingNotes)
                chord.voicing[static_cast<size_t>(chord.voicingSize++)] = note;
        chords.add(std::move(chord));
    }
    editor->processorRef.setAvailableChords(std::move(chords));
}

void availableScalesChangedCallbackBridge(const char* json, void* userData)
{
    auto* editor = editorFrom(userData);
    if (json == nullptr || editor == nullptr)
        return;
    // The list is replaced only when parsing succeeds; otherwise the earlier scales stay.
    if (auto scales = pagepayloads::parseScaleNames(text(json)))
        editor->processorRef.setAvailableScales(std::move(*scales));
}

void availablePivotModulationsChangedCallbackBridge(const char* json, void* userData)
{
    auto* editor = editorFrom(userData);
    if (json == nullptr || editor == nullptr)
        return;
    if (auto modulations = pagepayloads::parseScaleNames(text(json)))
        editor->processorRef.setAvailablePivotModulations(std::move(*modulations));
}

void sketchpadNodesChangedCallbackBridge(const char* json, void* userData)
{
    auto* editor = editorFrom(userData);
    if (json == nullptr || editor == nullptr || !isOneValue(json, "sketchpadNodesChanged"))
        return;
    editor->processorRef.setSketchpadNodes(text(json));
}

void sketchpadNodeSelectedCallbackBridge(const char* nodeId, void* userData)
{
    auto* editor = editorFrom(userData);
    if (nodeId == nullptr || editor == nullptr)
        return;
    auto& processor = editor->processorRef;

    juce::StringArray nodeIds;
    HarmoviaProcessor::SketchpadNode node;
    // The processor reports the end of its nodes by returning false, so the ids are gathered in
    // index order without asking for a count.
    for (int i = 0; processor.copySketchpadNode(i, node); ++i)
        nodeIds.add(node.id);
    // The id is looked up among the nodes the processor holds now, so an id that yields no
    // position changes nothing.
    const auto found = pagepayloads::sketchpadSelectionPosition(text(nodeId), nodeIds);
    if (!found)
        return;
    const int position = *found;

    // Block processing leaves a selection made here alone instead of reporting it back.
    processor.sketchpadSelectedByPage.store(true);
    // The upper bound is inclusive: a position equal to maxSketchpadNodes is still accepted, a
    // larger one moves neither the parameter nor the stored selection.
    if (auto* parameter = processor.getTypedParameters().sketchpadNode;
        parameter != nullptr && position <= HarmoviaProcessor::maxSketchpadNodes)
    {
        setChoiceNotifyingHost(*parameter, position);
        processor.selectedSketchpadNode.store(position);
    }
}

void panicCallbackBridge(const char* json, void* userData)
{
    auto* editor = editorFrom(userData);
    if (json == nullptr || editor == nullptr)
        return;
    auto& processor = editor->processorRef;
    // Only the chord scope gets the narrower stop; whatever else the parser returns ends in the
    // full panic.
    if (pagepayloads::parsePanicScope(text(json)) == pagepayloads::PanicScope::chord)
        processor.stopChordFromPage();
    else
        processor.panicFromPage();
}

// {"announce": true|false}: whether the scale announcement goes out on the plug-in's MIDI
// output. Anything else changes nothing.
void dawScaleAnnouncementChangedCallbackBridge(const char* json, void* userData)
{
    auto* editor = editorFrom(userData);
    if (json == nullptr || editor == nullptr || !isOneValue(json, "dawScaleAnnouncementChanged"))
        return;
    const auto announce =
        helmdeck::json::parseOneValueWithinBounds(text(json)).getProperty("announce", juce::var());
    // A missing property gives a void var, which is no bool. The number 1 and the text "true" are
    // not bools either, so neither switches the setting.
    if (announce.isBool())
        editor->processorRef.setScaleAnnouncementOnDawOutput(static_cast<bool>(announce));
}

// {"key": "f_diatonic:D"}: the key the chords are read in, saved with the project ("" or the
// scale's own root: none). Anything else changes nothing.
void keyChangedCallbackBridge(const char* json, void* userData)
{
    auto* editor = editorFrom(userData);
    if (json == nullptr || editor == nullptr || !isOneValue(json, "keyChanged"))
        return;
    const auto key = helmdeck::json::parseOneValueWithinBounds(text(json)).getProperty("key", juce::var());
    // An empty string is still a string and is passed on, which is how the page clears the key; a
    // missing or numeric key stops here.
    if (key.isString())
        editor->processorRef.ownLists.setKey(key.toString());
}

void saveMidiFileCallbackBridge(const char* json, void* userData)
{
    auto* editor = editorFrom(userData);
    if (json == nullptr || editor == nullptr)
        return;
    using Kind = pagepayloads::MidiFilePayload::Kind;
    const auto payload = pagepayloads::parseMidiFile(text(json));
    // Both branches below fill this, so the page is told the outcome whether the file was refused,
    // failed to write or was saved.
    juce::String script;
    if (payload.kind != Kind::file)
    {
        // The same reason goes to the log and to the page. The last alternative catches every kind
        // not named before it.
        const juce::String reason =
            payload.kind == Kind::tooLarge
                ? "the file is too large (at most " + juce::String(pagepayloads::maxMidiFileBytes) + " bytes)"
            : payload.kind == Kind::badKey   ? "the key is not a short text"
            : payload.kind == Kind::nulInKey ? "the key holds a NUL character"
            : payload.kind == Kind::badBytes ? "the bytes are not a MIDI file"
                                             : "the message is not an object";
        DiagLogEditor::log("[D] saveMidiFile refused: " + reason);
        script = pagescripts::midiFileNotSavedScript("Not saved: " + reason);
    }
    else
    {
        // A few kilobytes into a local folder: written here, on the message thread.
        juce::String refused;
        // A folder comes back even when refused is filled in: the text only explains why another
        // choice was passed over, so saving carries on.
        const auto folder = midifileexport::musicFolder(midifileexport::environmentOfProcess(), &refused);
        if (refused.isNotEmpty())
            DiagLogEditor::log("[D] saveMidiFile: " + refused + ", so the music folder is " + folder);
        const auto written =
            midifileexport::write(folder, payload.key, juce::Time::getCurrentTime(), payload.bytes);
        DiagLogEditor::log(written.saved ? "[D] saveMidiFile wrote " + written.path
                                         : "[D] saveMidiFile failed: " + written.error);
        script = written.saved ? pagescripts::midiFileSavedScript(written.path)
                               : pagescripts::midiFileNotSavedScript("Not saved: " + written.error);
    }
    // The raw pointer belongs to script, which stays alive until the call has returned.
    executeJavaScript(editor->webView.get(), script.toRawUTF8());
}

WebViewHandle::MessageCallback bridgeFor(PageMessage message)
{
    // There is no default case, so compilers that check enum switches can warn when a new message
    // type has no bridge.
    switch (message)
    {
    case PageMessage::scaleChanged:
        return scaleChangedCallbackBridge;
    case PageMessage::chordChanged:
        return chordChangedCallbackBridge;
    case PageMessage::midiOutputsChanged:
        return midiOutputsChangedCallbackBridge;
    case PageMessage::nextChordSettingsChanged:
        return nextChordSettingsChangedCallbackBridge;
    case PageMessage::tablatureChanged:
        return tablatureChangedCallbackBridge;
    case PageMessage::availableChordsChanged:
        return availableChordsChangedCallbackBridge;
    case PageMessage::availableScalesChanged:
        return availableScalesChangedCallbackBridge;
    case PageMessage::availablePivotModulationsChanged:
        return availablePivotModulationsChangedCallbackBridge;
    case PageMessage::sketchpadNodesChanged:
        return sketchpadNodesChangedCallbackBridge;
    case PageMessage::sketchpadNodeSelected:
        return sketchpadNodeSelectedCallbackBridge;
    case PageMessage::panic:
        return panicCallbackBridge;
    case PageMessage::saveMidiFile:
        return saveMidiFileCallbackBridge;
    case PageMessage::dawScaleAnnouncementChanged:
        return dawScaleAnnouncementChangedCallbackBridge;
    case PageMessage::keyChanged:
        return keyChangedCallbackBridge;
    }
    // Reached only for a value outside the cases above; the caller then gets a null callback.
    return nullptr;
}
