#include "processor/HarmoviaProcessor.h"

#include "BuildInfo.h"
#include "diagnostics/DiagLog.h"
#include "harmony/ScaleModel.h"
#include "processor/SketchpadNodeParameter.h"

namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{"scaleRoot", 1}, "Scale Root",
                                                            HarmoviaProcessor::getScaleRootOptions(), 0));
    layout.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{"scaleClass", 1}, "Scale Class",
                                                            HarmoviaProcessor::getScaleClassOptions(), 1));
    layout.add(
        std::make_unique<juce::AudioParameterBool>(juce::ParameterID{"nextChord", 1}, "Next Chord", false));
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID{"rndAdjacent", 1}, "Rnd Adjacent",
                                                          false));
    layout.add(
        std::make_unique<juce::AudioParameterBool>(juce::ParameterID{"rndPivot", 1}, "Rnd Pivot", false));
    layout.add(std::make_unique<SketchpadNodeParameter>());
    return layout;
}
} // namespace

HarmoviaProcessor::HarmoviaProcessor(std::shared_ptr<MidiPortSystem> ports)
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "PARAMS", createParameterLayout()),
      midiPorts(ports != nullptr ? std::move(ports) : systemMidiPorts())
{
    random.setSeedRandomly();

    const juce::String rule = juce::String::repeatedString("=", 40);
    DiagLog::log(rule);
    DiagLog::log("PLUGIN INSTANCE CREATED - NEW SESSION");
    DiagLog::log(rule);

    if (auto* sketchpad = dynamic_cast<SketchpadNodeParameter*>(parameters.getParameter("sketchpadNode")))
        sketchpad->owner.store(this);

    scaleRootParam = dynamic_cast<juce::AudioParameterChoice*>(parameters.getParameter("scaleRoot"));
    scaleClassParam = getScaleClassParam();
    nextChordParam = dynamic_cast<juce::AudioParameterBool*>(parameters.getParameter("nextChord"));
    rndAdjacentParam = dynamic_cast<juce::AudioParameterBool*>(parameters.getParameter("rndAdjacent"));
    rndPivotParam = dynamic_cast<juce::AudioParameterBool*>(parameters.getParameter("rndPivot"));
    sketchpadNodeParam = dynamic_cast<juce::AudioParameterChoice*>(parameters.getParameter("sketchpadNode"));
}

HarmoviaProcessor::~HarmoviaProcessor()
{
    sendNoteOffsForSoundingNotes();
}

const juce::String HarmoviaProcessor::getName() const
{
    return JucePlugin_Name;
}

void HarmoviaProcessor::prepareToPlay(double, int) {}

void HarmoviaProcessor::releaseResources() {}

double HarmoviaProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool HarmoviaProcessor::acceptsMidi() const
{
    return true;
}

bool HarmoviaProcessor::producesMidi() const
{
    return true;
}

bool HarmoviaProcessor::isMidiEffect() const
{
    return false;
}

bool HarmoviaProcessor::hasEditor() const
{
    return true;
}

int HarmoviaProcessor::getNumPrograms()
{
    return 1;
}

int HarmoviaProcessor::getCurrentProgram()
{
    return 0;
}

void HarmoviaProcessor::setCurrentProgram(int) {}

const juce::String HarmoviaProcessor::getProgramName(int)
{
    return {};
}

void HarmoviaProcessor::changeProgramName(int, const juce::String&) {}

bool HarmoviaProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // An absent or disabled bus is the empty set, which is not stereo.
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo();
}

juce::AudioParameterChoice* HarmoviaProcessor::getScaleClassParam() const
{
    return dynamic_cast<juce::AudioParameterChoice*>(parameters.getParameter("scaleClass"));
}

const juce::StringArray& HarmoviaProcessor::getScaleRootOptions()
{
    return harmony::scaleRootDisplayNames();
}

const juce::StringArray& HarmoviaProcessor::getScaleClassOptions()
{
    return harmony::scaleClassDisplayNames();
}

int HarmoviaProcessor::getAbletonScaleIndex(const juce::String& classToken)
{
    return harmony::abletonScaleIndex(classToken);
}

int HarmoviaProcessor::parseRootFromScaleName(const juce::String& name)
{
    return harmony::parseRootFromScaleName(name);
}

juce::String HarmoviaProcessor::parseScaleClassFromScaleName(const juce::String& name)
{
    return harmony::parseScaleClassFromScaleName(name);
}

void HarmoviaProcessor::handleScaleChange(const juce::String& name)
{
    const int root = parseRootFromScaleName(name);
    const int index = getAbletonScaleIndex(parseScaleClassFromScaleName(name));

    const juce::ScopedLock lock(pendingHostMidiLock);
    if (root <= 11)
        pendingHostMidi.addEvent(juce::MidiMessage(0x90, root, 127), 0);
    if (index >= 0 && index <= 34)
        pendingHostMidi.addEvent(juce::MidiMessage(0x91, index, 127), 0);
}

void HarmoviaProcessor::setNotificationCallbacks(std::function<void(const juce::String&)> chordTriggered,
                                                 std::function<void(const juce::String&)> scaleTriggered,
                                                 std::function<void(int, const juce::String&)> nodeSelected)
{
    const juce::ScopedLock lock(notificationLock);
    onChordTriggered = std::move(chordTriggered);
    onScaleTriggered = std::move(scaleTriggered);
    onSketchpadNodeSelected = std::move(nodeSelected);
}

void HarmoviaProcessor::clearNotificationCallbacks()
{
    // The old handlers are destroyed outside the lock, so the audio thread never waits on that.
    std::function<void(const juce::String&)> chord, scale;
    std::function<void(int, const juce::String&)> node;
    {
        const juce::ScopedLock lock(notificationLock);
        std::swap(chord, onChordTriggered);
        std::swap(scale, onScaleTriggered);
        std::swap(node, onSketchpadNodeSelected);
    }
}

bool HarmoviaProcessor::copySketchpadNode(int zeroBasedIndex, SketchpadNode& node) const
{
    const juce::SpinLock::ScopedLockType lock(pageListsLock);
    if (zeroBasedIndex < 0 || zeroBasedIndex >= sketchpadNodes.size())
        return false;
    node = sketchpadNodes.getReference(zeroBasedIndex);
    return true;
}

int HarmoviaProcessor::getNumSketchpadNodes() const
{
    const juce::SpinLock::ScopedLockType lock(pageListsLock);
    return sketchpadNodes.size();
}

// Called by the plug-in wrapper to make an instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new HarmoviaProcessor();
}
