/*
 * Carries out one host run: loads the plug-in, prints what it is, restores state, sets parameters,
 * sends blocks through it, then shows the editor and saves state if asked. The steps share one
 * plug-in instance and run in a fixed order, as later ones rely on earlier ones having succeeded.
 * Each step that can fail prints its own error and returns false, and run() turns that into an
 * exit code. A step that was not requested counts as a success. Results go out as single lines of
 * key=value fields.
 */
#include "HostSession.h"

#include "HostedState.h"
#include "Md5.h"
#include "OutputText.h"
#include "ParameterValues.h"
#include "WindowScreenshot.h"

namespace host
{
namespace
{
juce::String md5Of(const juce::MemoryBlock& block)
{
    return md5Hex(block.getData(), block.getSize());
}

// Recognises these parameters by the start of their name alone, so a plug-in's own parameter named
// that way is treated as one too.
bool isMidiCcParameter(const juce::AudioProcessorParameter& parameter)
{
    return parameter.getName(parameterTextLength).startsWith("MIDI CC ");
}
} // namespace

// Loads nothing yet; the plug-in is created in run(), where a failure can become an exit code.
HostSession::HostSession(HostOptions hostOptions) : options(std::move(hostOptions)) {}

HostSession::~HostSession()
{
    // The instance refers to the play head, so it goes first.
    instance.reset();
}

// Names or values that do not suit the plug-in end with exitUsage, failures of files, plug-in or
// display with exitFailure.
int HostSession::run()
{
    if (!load())
        return exitFailure;
    printDescription();
    printParameters();
    // Has to pass before any applyAssignments() call, which uses the parameters it finds without a
    // null test.
    if (!checkParameterNames())
        return exitUsage;
    if (!loadState())
        return exitFailure;
    // Comes after loadState(), so that --set overrides the restored value instead of being
    // overwritten by it.
    if (!applyAssignments(1))
        return exitUsage;
    if (!runBlocks())
        return exitUsage;
    if (!showEditor())
        return exitFailure;
    // Comes after the editor, so that changes made there are in the saved state.
    if (!saveState())
        return exitFailure;
    // A run that only describes the plug-in has already printed these values in printParameters().
    if (options.blocks > 0 || !options.assignments.empty() || !options.loadStatePath.empty())
        printValues();
    return exitOk;
}

// Fills description, instance and, if wanted, playHead. The other steps use instance without a
// null test, so they may run only after this has returned true.
bool HostSession::load()
{
    // Relative paths are taken from the working directory; getChildFile() returns an absolute path
    // unchanged. exists() is used because a VST3 bundle can be a directory.
    const juce::File bundle = juce::File::getCurrentWorkingDirectory().getChildFile(options.bundlePath);
    if (!bundle.exists())
    {
        printError("no such bundle: " + bundle.getFullPathName());
        return false;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundle.getFullPathName());
    if (found.isEmpty())
    {
        printError("no VST3 plug-in found in " + bundle.getFullPathName());
        return false;
    }
    // A bundle may hold several plug-ins; the first one found is hosted. It is copied because the
    // array deletes its entries when this method returns.
    description = *found[0];

    juce::String error;
    instance = format.createInstanceFromDescription(description, options.sampleRate,
                                                    juce::jmax(1, options.blockSize), error);
    if (instance == nullptr)
    {
        printError("cannot create \"" + description.name +
                   "\": " + (error.isEmpty() ? "unknown error" : error));
        return false;
    }
    if (options.playHead)
    {
        // The instance keeps a plain pointer to the play head, so the session must own it for as
        // long as the instance lives.
        playHead = std::make_unique<HostPlayHead>(options.tempo, options.sampleRate);
        instance->setPlayHead(playHead.get());
    }
    return true;
}

// Mixes two sources: names and channel counts come from the scanned description, the MIDI and
// editor answers from the live instance. The uid is padded to eight hex digits, so 1a2b prints as
// 00001a2b.
void HostSession::printDescription() const
{
    printLine("plugin: name=" + quoted(description.name) + " vendor=" + quoted(description.manufacturerName) +
              " version=" + quoted(description.version) + " category=" + quoted(description.category) +
              " format=" + quoted(description.pluginFormatName) + " instrument=" +
              yesNo(description.isInstrument) + " inputs=" + juce::String(description.numInputChannels) +
              " outputs=" + juce::String(description.numOutputChannels) +
              " midi-in=" + yesNo(instance->acceptsMidi()) + " midi-out=" + yesNo(instance->producesMidi()) +
              " editor=" + yesNo(instance->hasEditor()) +
              " uid=" + juce::String::toHexString(description.uniqueId).paddedLeft('0', 8));

    // Inputs come first, and numbering starts again at 0 for the outputs.
    for (const bool isInput : {true, false})
        for (int i = 0; i < instance->getBusCount(isInput); ++i)
        {
            const auto* bus = instance->getBus(isInput, i);
            printLine(juce::String("bus ") + (isInput ? "in " : "out ") + juce::String(i) + ": name=" +
                      quoted(bus->getName()) + " channels=" + juce::String(bus->getNumberOfChannels()) +
                      " layout=" + quoted(bus->getCurrentLayout().getDescription()) +
                      " enabled=" + yesNo(bus->isEnabled()));
        }
}

// Returns the parameters that precede Bypass, without the MIDI CC ones. The list Gain, Mode,
// Bypass, MIDI CC 0|0 gives Gain and Mode. The pointers belong to the instance.
juce::Array<juce::AudioProcessorParameter*> HostSession::ownParameters() const
{
    juce::Array<juce::AudioProcessorParameter*> own;
    const auto* bypass = instance->getBypassParameter();
    for (auto* parameter : instance->getParameters())
    {
        // Ends the search instead of skipping one entry: whatever follows Bypass is left out as
        // well. If the plug-in has no bypass parameter the pointer is null, nothing matches, and
        // the name test alone decides.
        if (parameter == bypass)
            break;
        if (!isMidiCcParameter(*parameter))
            own.add(parameter);
    }
    return own;
}

void HostSession::printParameters() const
{
    const auto& all = instance->getParameters();
    // The total printed next counts the hidden parameters too, so it can exceed the number shown.
    const auto shown = options.listAllParams ? all : ownParameters();
    printLine("params: total=" + juce::String(all.size()) + " shown=" + juce::String(shown.size()));

    const auto* bypass = instance->getBypassParameter();
    for (const auto* parameter : shown)
    {
        juce::String line = "param " + juce::String(parameter->getParameterIndex()) +
                            ": name=" + quoted(parameter->getName(parameterTextLength)) +
                            " default=" + quoted(textAt(*parameter, parameter->getDefaultValue())) +
                            " value=" + quoted(textAt(*parameter, parameter->getValue()));
        if (parameter->isDiscrete())
            line << " steps=" << parameter->getNumSteps();
        else
            line << " steps=continuous";
        if (hasListedChoices(*parameter))
            line << " choices=" << quoted(choiceTexts(*parameter).joinIntoString("|"));
        // Can appear only with --list-all-params, since ownParameters() stops before Bypass.
        if (parameter == bypass)
            line << " role=bypass";
        printLine(line);
    }
}

// Needs an exact match, including case, and returns the first of several equal names. It searches
// the full list, so Bypass and the MIDI CC parameters can be set even when they are not listed.
juce::AudioProcessorParameter* HostSession::findParameter(const juce::String& name) const
{
    for (auto* parameter : instance->getParameters())
        if (parameter->getName(parameterTextLength) == name)
            return parameter;
    return nullptr;
}

// Looks at the assignments for all blocks up front, so a mistyped name meant for block 5000 fails
// before the first block runs. Values are not checked here, but when they are applied.
bool HostSession::checkParameterNames() const
{
    for (const auto& assignment : options.assignments)
        if (findParameter(assignment.name) == nullptr)
        {
            juce::StringArray names;
            for (const auto* parameter : ownParameters())
                names.add(parameter->getName(parameterTextLength));
            printError("no parameter named " + quoted(juce::String(assignment.name)) +
                       " (parameters: " + names.joinIntoString(", ") + ")");
            return false;
        }
    return true;
}

bool HostSession::loadState()
{
    if (options.loadStatePath.empty())
        return true;
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(options.loadStatePath);
    juce::MemoryBlock state;
    if (!file.existsAsFile() || !file.loadFileAsData(state))
    {
        printError("cannot read state file " + file.getFullPathName());
        return false;
    }
    // The check comes first because setStateInformation() returns nothing, so a failure to restore
    // could not be seen afterwards.
    if (const auto damage = damageInHostState(state))
    {
        printError("damaged state file " + file.getFullPathName() + ": " + *damage);
        return false;
    }
    instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    printLine("state: loaded file=" + quoted(file.getFullPathName()) +
              " bytes=" + juce::String(state.getSize()) + " md5=" + md5Of(state));
    return true;
}

// Applies the assignments for one block in command-line order, so the last one wins when a
// parameter is named twice. An unusable value stops the loop, and the assignments before it stay
// in effect.
bool HostSession::applyAssignments(int beforeBlock)
{
    for (const auto& assignment : options.assignments)
    {
        if (assignment.beforeBlock != beforeBlock)
            continue;
        auto* parameter = findParameter(assignment.name);
        const auto resolved = resolveValue(*parameter, assignment.value);
        if (!resolved.normalised)
        {
            printError(quoted(juce::String(assignment.name)) + " " + resolved.error);
            return false;
        }
        parameter->setValueNotifyingHost(*resolved.normalised);
        // Prints what the parameter reports after the change, which need not equal the number that
        // was requested.
        printLine("set before-block=" + juce::String(beforeBlock) +
                  " name=" + quoted(juce::String(assignment.name)) +
                  " value=" + quoted(textAt(*parameter, parameter->getValue())) +
                  " norm=" + normalisedText(parameter->getValue()));
    }
    return true;
}

// Returns false only when an assignment between blocks fails. With 0 blocks the plug-in is not
// even prepared.
bool HostSession::runBlocks()
{
    if (options.blocks == 0)
        return true;

    // A host prepares with the largest block it will send; zero-sample blocks still need a
    // real maximum.
    const int maximumBlockSize = juce::jmax(1, options.blockSize);
    // Sets the rate and block size the processor reports about itself before it prepares with the
    // same figures.
    instance->setRateAndBufferSizeDetails(options.sampleRate, maximumBlockSize);
    instance->prepareToPlay(options.sampleRate, maximumBlockSize);
    printLine("run: blocks=" + juce::String(options.blocks) +
              " block-size=" + juce::String(options.blockSize) +
              " sample-rate=" + normalisedText(options.sampleRate) + " playhead=" + yesNo(options.playHead) +
              (options.playHead ? " tempo=" + normalisedText(options.tempo) : juce::String()));

    // JUCE processes in place: one buffer carries input and output, so it needs the larger of the
    // two channel counts. For 1 input and 6 outputs that is 6; the minimum is 2.
    const int numChannels =
        juce::jmax(2, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    juce::AudioBuffer<float> audio(numChannels, options.blockSize);
    juce::MidiBuffer midi;
    // A flag instead of a direct return, so that releaseResources() follows prepareToPlay() on the
    // failing path too.
    bool assignmentsApplied = true;
    for (int block = 1; block <= options.blocks; ++block)
    {
        // run() has already applied the assignments for block 1, so they must not be repeated
        // here.
        if (block > 1 && !applyAssignments(block))
        {
            assignmentsApplied = false;
            break;
        }

        // Both buffers still hold the previous block's output; uncleared, it would be fed back as
        // input.
        audio.clear();
        midi.clear();
        for (const auto& event : options.midiInputs)
            if (event.block == block)
                midi.addEvent(event.bytes.data(), static_cast<int>(event.bytes.size()), event.sample);
        // Spreads the copies evenly: 4 copies in 512 samples land at 0, 128, 256 and 384.
        // Multiplying before dividing keeps the spacing exact, and long long is needed because a
        // large count times a large block exceeds an int. In a zero-sample block all land at 0.
        for (int i = 0; i < options.midiEveryBlockCount; ++i)
            midi.addEvent(options.midiEveryBlockBytes.data(),
                          static_cast<int>(options.midiEveryBlockBytes.size()),
                          static_cast<int>(static_cast<long long>(i) * options.blockSize /
                                           options.midiEveryBlockCount));

        instance->processBlock(audio, midi);
        // The buffer that took the input events now holds what the plug-in sent.
        printMidiOut(block, midi);

        // Moves on after the block, so the plug-in sees the position of the block's first sample
        // while it processes.
        if (playHead != nullptr)
            playHead->advance(options.blockSize);
        // Blocks run on the message thread, so queued messages and timers get their turn only
        // while the loop is run here.
        if (options.pumpMilliseconds > 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(options.pumpMilliseconds);
    }
    instance->releaseResources();
    if (!assignmentsApplied)
        return false;

    // The product is formed in 64 bits; the largest block count and size allowed give about 10^13
    // samples.
    printLine("done: blocks=" + juce::String(options.blocks) +
              " samples=" + juce::String(static_cast<juce::int64>(options.blocks) * options.blockSize) +
              " midi-out=" + juce::String(midiOutCount));
    return true;
}

// Sample positions are relative to the block. The count runs on over all blocks and is reported in
// the final "done" line.
void HostSession::printMidiOut(int block, const juce::MidiBuffer& midi)
{
    for (const auto metadata : midi)
    {
        ++midiOutCount;
        printLine("midi block=" + juce::String(block) + " sample=" + juce::String(metadata.samplePosition) +
                  " bytes=" + hexBytes(metadata.data, static_cast<size_t>(metadata.numBytes)));
    }
}

namespace
{
// The host's editor window: closing it ends the wait early.
class EditorWindow : public juce::DocumentWindow
{
public:
    // Put on the desktop only once it has the editor's size: made there at once, its X window
    // would start at the smallest size a document window takes (128 x 128), and a busy window
    // manager could keep that size after the resize.
    EditorWindow(const juce::String& title, juce::Component& editor)
        : juce::DocumentWindow(title, juce::Colours::black, juce::DocumentWindow::closeButton, false)
    {
        setUsingNativeTitleBar(true);
        // Non-owned, because showEditor() keeps the editor and deletes it; true makes the window
        // take the editor's size.
        setContentNonOwned(&editor, true);
        setResizable(false, false);
        centreWithSize(getWidth(), getHeight());
        addToDesktop();
        setVisible(true);
    }
    // Only sets a flag, which the wait in showEditor() polls. The window stays alive, so a
    // screenshot can still be taken after the user has closed it.
    void closeButtonPressed() override { closed = true; }
    // The window is of fixed size, and a resizable editor would take whatever size a busy window
    // manager shows it at before it has sized it: the editor keeps its own size instead.
    void resized() override {}
    bool closed = false;
};
} // namespace

// Tests for the display and for editor support before creating anything, so those errors leave no
// window behind.
bool HostSession::showEditor()
{
    if (!options.openEditor)
        return true;
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
    {
        printError("--editor needs an X display (DISPLAY is not set)");
        return false;
    }
    if (!instance->hasEditor())
    {
        printError("\"" + description.name + "\" has no editor");
        return false;
    }

    // The caller owns the editor that createEditorIfNeeded() returns, hence the unique_ptr.
    std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
    if (editor == nullptr)
    {
        printError("\"" + description.name + "\" made no editor");
        return false;
    }
    {
        EditorWindow window(description.name, *editor);
        printLine("editor: open width=" + juce::String(editor->getWidth()) + " height=" +
                  juce::String(editor->getHeight()) + " seconds=" + juce::String(options.editorSeconds));

        const auto end =
            juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(options.editorSeconds) * 1000u;
        // Short 20 ms turns let the loop notice a closed window soon. With 0 seconds the loop is
        // not entered, and the window goes straight on to the screenshot or to closing.
        while (!window.closed && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);

        if (!options.screenshotPath.empty())
        {
            const juce::File file =
                juce::File::getCurrentWorkingDirectory().getChildFile(options.screenshotPath);
            auto* peer = window.getPeer();
            // The window manager maps and sizes the window in its own time: wait for it (within a
            // generous cap; what the screenshot shows is still checked by the caller).
            const auto shownBy = juce::Time::getMillisecondCounter() + 30'000u;
            // Messages keep running between the tests, so the window can handle its resize and
            // paint events meanwhile. If time runs out, the screenshot is still attempted.
            while (peer != nullptr && juce::Time::getMillisecondCounter() < shownBy &&
                   !windowIsOnScreenAtSize(reinterpret_cast<unsigned long>(peer->getNativeHandle()),
                                           editor->getWidth(), editor->getHeight()))
                juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
            // A missing peer is turned into a failed result, so both cases share the error report
            // below.
            const auto shot =
                peer != nullptr
                    ? saveWindowScreenshot(reinterpret_cast<unsigned long>(peer->getNativeHandle()), file)
                    : WindowScreenshot{false, 0, 0, "the window has no native peer"};
            if (!shot.saved)
            {
                printError("cannot save screenshot " + file.getFullPathName() + ": " + shot.error);
                return false;
            }
            printLine("editor: screenshot file=" + quoted(file.getFullPathName()) +
                      " width=" + juce::String(shot.width) + " height=" + juce::String(shot.height));
        }
        // The host's order: the editor goes before its window.
        window.clearContentComponent();
        // The window has let go of the editor by now, so its destructor at the end of the scope
        // does not touch a deleted component.
        editor.reset();
    }
    printLine("editor: closed");
    return true;
}

bool HostSession::saveState()
{
    if (options.saveStatePath.empty())
        return true;
    juce::MemoryBlock state;
    instance->getStateInformation(state);
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(options.saveStatePath);
    // Written through a stream: File::replaceWithData deletes the file for an empty state.
    juce::FileOutputStream out(file);
    // FileOutputStream opens an existing file at its end. Going back to 0 and truncating drops the
    // old content; otherwise the new state would be appended to it. An empty state skips the write
    // and leaves an empty file.
    const bool written = out.openedOk() && out.setPosition(0) && out.truncate().wasOk() &&
                         (state.isEmpty() || out.write(state.getData(), state.getSize()));
    // Written data may still sit in the stream's buffer; flushing first lets a full disk show up
    // in getStatus().
    out.flush();
    if (!written || out.getStatus().failed())
    {
        printError("cannot write state file " + file.getFullPathName());
        return false;
    }

    juce::String line = "state: saved file=" + quoted(file.getFullPathName()) +
                        " bytes=" + juce::String(state.getSize()) + " md5=" + md5Of(state);
    // The saved bytes are the host's wrapping around the plug-in's own state. These fields appear
    // only if that inner state can be extracted.
    if (const auto own = pluginStateFromHostState(state))
        line << " plugin-bytes=" << juce::String(own->getSize()) << " plugin-md5=" << md5Of(*own);
    printLine(line);
    return true;
}

// Uses the index from the full parameter list, so each line matches the "param" line printed at
// the start.
void HostSession::printValues() const
{
    for (const auto* parameter : ownParameters())
        printLine("value " + juce::String(parameter->getParameterIndex()) +
                  ": name=" + quoted(parameter->getName(parameterTextLength)) +
                  " text=" + quoted(textAt(*parameter, parameter->getValue())) +
                  " norm=" + normalisedText(parameter->getValue()));
}
} // namespace host
